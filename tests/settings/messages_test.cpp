/*
 * Checks the message table: each slot from 0 to kMessageCount-1 has non-empty English and Italian
 * texts of the same shape, out-of-range slots give an empty text, given slots hold known texts,
 * msg(slot) follows the language set by set_current_language, and choose_language picks the
 * language from a stored setting or else from a locale tag.
 */
#include "settings/messages.h"

#include "settings/text.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarvelin;

namespace {

// The index of the first non-blank is the number of leading blanks.
size_t leading_blanks(const std::string& s) { return s.find_first_not_of(' '); }
// Counted back from the last non-blank; for a text of blanks only, npos makes the unsigned result
// wrap round to the whole length.
size_t trailing_blanks(const std::string& s) { return s.size() - 1 - s.find_last_not_of(' '); }
size_t count(const std::string& s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

}  // namespace

TEST(Messages, EverySlotIsFilledWithTheSameShapeInBothLanguages) {
    for (int slot = 0; slot < kMessageCount; ++slot) {
        SCOPED_TRACE(slot);
        const std::string& en = msg(Language::English, slot);
        const std::string& it = msg(Language::Italian, slot);
        // ASSERT stops this slot here, since back() and front() below need a non-empty text.
        ASSERT_FALSE(en.empty());
        ASSERT_FALSE(it.empty());
        // Only the Italian side is checked for valid UTF-8.
        EXPECT_TRUE(utf8_valid(it));
        // Callers join texts and values around these: the blanks at the
        // ends, the line breaks and the `...' quoting must match.
        EXPECT_EQ(leading_blanks(en), leading_blanks(it));
        EXPECT_EQ(trailing_blanks(en), trailing_blanks(it));
        // Line breaks and backquotes are counted, not placed, so each may sit anywhere in the
        // text.
        EXPECT_EQ(count(en, '\n'), count(it, '\n'));
        EXPECT_EQ(count(en, '`'), count(it, '`'));
        // A text that opens a quote for the caller to close, or closes one
        // the caller opened, does so in both languages.
        EXPECT_EQ(en.back() == '`', it.back() == '`');
        EXPECT_EQ(en.front() == '\'', it.front() == '\'');
    }
    // A slot past the end or below zero gives an empty text, not an error.
    EXPECT_TRUE(msg(Language::English, kMessageCount).empty());
    EXPECT_TRUE(msg(Language::Italian, -1).empty());
}

TEST(Messages, GivenTexts) {
    struct Case {
        int slot;
        const char* english;
        const char* italian;
    } cases[] = {
        {3, ": invalid option", ": opzione non valida"},
        {4, "cannot open `", "impossibile aprire `"},
        {7, "`libmagic' is not available (disable `Magic' to remove this message)",
         "`libmagic' non è disponibile (per rimuovere questo messaggio disabilita `Magic')"},
        {45, "Changing the language requires a restart to take effect.",
         "Per usufruire della modifica della lingua occorre far ripartire il programma."},
        {46, "About Quarvelin", "Info su Quarvelin"},
        {89, "The analysis failed", "L'analisi è fallita"},
        {101, ": file not found", ": file non trovato"},
        {122, "Analysis not complete", "L'analisi non è completa"},
        {123, "Analysis aborted", "L'analisi è stata interrotta"},
        {147, "16 would be better", "sarebbe stato meglio 16"},
        {189, "Analysis...", "Analisi..."},
        {190, "Abort", "Interrompi"},
        {191, "The current operation will be aborted.\nAre you sure?",
         "L'operazione verrà interrotta.\nConfermi?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(msg(Language::English, c.slot), c.english);
        EXPECT_EQ(msg(Language::Italian, c.slot), c.italian);
    }
}

TEST(Messages, CurrentLanguageSwitchesAtOnce) {
    Language before = current_language();
    set_current_language(Language::Italian);
    // msg without a language reads the current one, and a change applies from the next call.
    EXPECT_EQ(msg(190), "Interrompi");
    set_current_language(Language::English);
    EXPECT_EQ(msg(190), "Abort");
    // Restores the language so later tests find it as it was.
    set_current_language(before);
}

TEST(Messages, LanguageChoice) {
    struct Case {
        const char* tag;
        SettingValue stored;
        std::optional<Language> expected;
    } cases[] = {
        {"it-it", Undefined{}, Language::Italian},
        {"it", Undefined{}, Language::Italian},
        {"IT-it", Undefined{}, Language::English},  // the test is case-sensitive
        {"en-us", Undefined{}, Language::English},
        {"", Undefined{}, Language::English},
        {"it-it", "0", Language::English},
        {"en-us", "1", Language::Italian},
        {"en-us", 1, Language::Italian},
        {"it-it", "2", std::nullopt},
        {"it-it", "-1", std::nullopt},
        {"it-it", "0.5", std::nullopt},
        {"it-it", "english", std::nullopt},
        {"it-it", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " / " + printed(c.stored));
        // A stored "0" or "1", as text or integer, overrides the tag, 0 giving English and 1
        // Italian; Undefined leaves the tag's choice, where only a lowercase "it" tag gives
        // Italian and even "" gives English; any other stored value, such as "2", "0.5" or true,
        // gives no language.
        EXPECT_EQ(choose_language(language_from_tag(c.tag), c.stored), c.expected);
    }
}

// The Italian texts that the report, the About window, the update check and
// the credits window fix, beside the ones above.
TEST(Messages, ItalianTextsTheWindowsAndTheReportFix) {
    // Each slot listed here must read exactly so in Italian; slots 122, 123 and 147 repeat ones
    // already checked in GivenTexts.
    struct Case {
        int slot;
        const char* italian;
    } cases[] = {
        // The report's emitters and signature.
        {109, "stringa utf8 non valida"},
        {112, "Sì"},
        {110, "Rapporto creato da"},
        {111, ") in data "},
        // The copy-and-paste window.
        {53, "Copia e incolla"},
        // The whole report and "Relevant data".
        {117, "Info sul file"},
        {118, "Nome"},
        {119, "Data"},
        {120, "Dimensione"},
        {121, "Nota"},
        {122, "L'analisi non è completa"},
        {123, "L'analisi è stata interrotta"},
        {93, " n. "},
        {140, "MOLTO ALTA"},
        {141, "ALTA"},
        {142, "MEDIA"},
        {143, "BASSA"},
        {144, "MOLTO BASSA"},
        {146, "BENE"},
        {147, "sarebbe stato meglio 16"},
        {148, "MALE"},
        // The container section.
        {125, "Info generiche"},
        {128, "L'AVI ha un indice?"},
        {0, "sottotitoli"},
        // The chapters section.
        {186, "Nascosto"},
        {187, "Selezionato di default"},
        {29, "Capitoli"},
        {188, "Capitolo n. "},
        // The audio section.
        {95, "Traccia audio"},
        {113, "Tipo di bitstream (bs)"},
        // The About window.
        {46, "Info su Quarvelin"},
        {47, "è stato scritto in Kalvo da"},
        {48, "Versione più recente: "},
        {49, "Lingua selezionata: "},
        {50, "a tempo di compilazione"},
        {51, "a tempo di esecuzione"},
        {52, "Chiudi"},
        // The update check.
        {105, "Devi aspettare "},
        {106, " secondi"},
        // The credits-position window.
        {76, "Imposta la posizione dei titoli"},
        {90, "Frames video iniziali da ignorare:"},
        {91, "Frames video finali da ignorare:"},
        {92, "Traccia video"},
        {94, "Dati non validi"},
    };
    // Only the Italian side is compared; the English texts of these slots are not fixed here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(msg(Language::Italian, c.slot), c.italian);
    }
}
