// The 192 user-visible messages in English and Italian. A text is fetched
// in the current language when it is used, so windows built after a
// language change speak the new language.
#pragma once

#include "settings/value.h"

#include <optional>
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

// The language GTK's default language tag asks for: Italian when the tag
// begins with "it" (case-sensitive, so "IT" is English), else English.
Language language_from_tag(std::string_view tag);
// The language to use: a stored "lang" setting of 0 or 1 (as it reads back:
// text or a number) overrides from_tag; undefined means none is stored.
// nullopt when a stored value is anything else: the program does not start.
std::optional<Language> choose_language(Language from_tag, const SettingValue& stored_lang);

}  // namespace quarvelin
