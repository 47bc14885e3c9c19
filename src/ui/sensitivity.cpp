#include "ui/sensitivity.h"

#include "analysis/stream_queries.h"

#include <type_traits>
#include <variant>

namespace quarvelin {

namespace {

// Only a Matroska result lists attachments.
int64_t attachment_count(const Fileinfo& fileinfo) {
    return std::visit(
        []<class T>(const T& info) -> int64_t {
            if constexpr (requires { info.attachments.size(); })
                return static_cast<int64_t>(info.attachments.size());
            else
                return 0;
        },
        fileinfo);
}

}  // namespace

bool is_container(std::optional<FileType> type) {
    return type == FileType::Avi || type == FileType::Mkv || type == FileType::Mp4 ||
           type == FileType::Flv;
}

Sensitivity sensitivity(const SensitivityInput& in) {
    Sensitivity s;
    s.save = in.loaded;
    // After an ordinary analysis the command runs the complete one, which
    // only containers have; afterwards it needs a video stream to graph.
    s.drf = in.loaded && (in.complete ? in.first_video_complete : is_container(in.filetype));
    s.subtitles = in.loaded && in.subtitles;
    s.credits = in.correction;
    s.save_audio = in.known_audio;
    s.save_attachments = in.filetype == FileType::Mkv && in.attachments > 0;
    return s;
}

SensitivityInput sensitivity_input(const AnalysisState& state) {
    SensitivityInput in;
    in.loaded = state.path.has_value();
    in.filetype = state.filetype();
    in.complete = state.complete;
    in.first_video_complete = stream_video_complete(state, 0).has_value();
    in.correction = !state.correction.empty();
    in.known_audio = !stream_audio_list(state).empty();
    in.attachments = attachment_count(state.fileinfo);
    return in;
}

}  // namespace quarvelin
