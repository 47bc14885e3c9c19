// The kinds of file an analysis recognises.
#pragma once

namespace quarvelin {

enum class FileType { Avi, Mkv, Mp4, Flv, Aud, Pix };

}  // namespace quarvelin
