// The 192 user-visible messages in English and Italian. A text is fetched
// in the current language when it is used, so windows built after a
// language change speak the new language.
#pragma once

#include <string>
#include <string_view>

namespace quarvelin {

constexpr int kMessageCount = 192;
enum class Language { English = 0, Italian = 1 };

// The text of slot (0..191) in the current language; an empty text for a
// slot outside the table.
const std::string& msg(int slot);
// The text of slot in the given language.
const std::string& msg(Language language, int slot);

Language current_language();
void set_current_language(Language language);

}  // namespace quarvelin
