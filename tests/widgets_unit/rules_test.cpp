// The widget layer's pure rules; nothing here opens a display.
#include "widgets/geometry.h"
#include "widgets/handlers.h"
#include "widgets/primitives.h"
#include "widgets/text_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quarvelin;

// The bare "event" and "events" are Plain, any longer name ending in "event" is an event signal,
// and button press matches whether it is spelled with dashes or underscores.
TEST(SignalKind, ByName) {
    struct Case {
        const char* name;
        SignalKind kind;
    } cases[] = {
        {"clicked", SignalKind::Plain},
        {"event", SignalKind::Plain},  // the bare name is no event signal
        {"xevent", SignalKind::Event},
        {"delete-event", SignalKind::Event},
        {"button-release-event", SignalKind::Event},
        {"button-press-event", SignalKind::ButtonPress},
        {"button_press_event", SignalKind::ButtonPress},
        {"value-changed", SignalKind::Plain},
        {"events", SignalKind::Plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signal_kind(c.name), c.kind) << c.name;
}

// Halves round toward positive infinity: 10.5 gives 11, -0.5 gives 0 and -1.5 gives -1. NaN gives
// 0, and values beyond the int64 range are clamped, so 1e300 gives the maximum.
TEST(EventValues, CoordinatesRoundHalfUp) {
    struct Case {
        double v;
        int64_t rounded;
    } cases[] = {
        {10.5, 11},
        {-0.5, 0},
        {-1.5, -1},
        {2.4999, 2},
        {0.49999999999999994, 0},  // floating point v + 0.5 would give 1
        {-7.0, -7},
        {std::nan(""), 0},
        {1e300, std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(round_half_up(c.v), c.rounded) << c.v;
}

TEST(EventValues, ButtonDataOnlyForButtonPressConnections) {
    // A double click of button 3 at (10.5, -0.5).
    GdkEvent event{};
    event.button.type = GDK_2BUTTON_PRESS;
    event.button.button = 3;
    event.button.x = 10.5;
    event.button.y = -0.5;

    // With a button-press connection the coordinates are rounded half up: 10.5 becomes 11 and -0.5
    // becomes 0.
    ButtonEvent full = event_values(&event, SignalKind::ButtonPress);
    // The type comes back as a plain number; the numbering table below pins the number expected
    // for each type.
    EXPECT_EQ(full.type, 5);
    EXPECT_EQ(full.button, 3);
    EXPECT_EQ(full.x, 11);
    EXPECT_EQ(full.y, 0);

    // Any other event signal hears the type alone.
    ButtonEvent type_only = event_values(&event, SignalKind::Event);
    EXPECT_EQ(type_only.type, 5);
    EXPECT_EQ(type_only.button, 0);
    EXPECT_EQ(type_only.x, 0);

    // A delete event carries no button data, so even on a button-press connection it reads as type
    // 0, the number the table gives GDK_DELETE, and button 0.
    GdkEvent deleted{};
    deleted.any.type = GDK_DELETE;
    EXPECT_EQ(event_values(&deleted, SignalKind::ButtonPress).type, 0);
    EXPECT_EQ(event_values(&deleted, SignalKind::ButtonPress).button, 0);
    // With no event at all the type reads as -1.
    EXPECT_EQ(event_values(nullptr, SignalKind::Event).type, -1);

    struct Case {
        GdkEventType type;
        int number;
    } numbering[] = {{GDK_DELETE, 0},         {GDK_BUTTON_PRESS, 4},   {GDK_2BUTTON_PRESS, 5},
                     {GDK_3BUTTON_PRESS, 6},  {GDK_BUTTON_RELEASE, 7}};
    for (const auto& c : numbering) {
        GdkEvent e{};
        e.button.type = c.type;
        EXPECT_EQ(event_values(&e, SignalKind::ButtonPress).type, c.number);
    }
}

// Seconds become milliseconds, rounded half up: 1/2000 s is 0.5 ms and becomes 1, while -1/2000 s
// becomes 0. A full -1 ms is rejected, and anything above 4294967295 ms, the largest uint32, gives
// no value.
TEST(Timeout, MillisecondsRoundHalfUpAndFit) {
    struct Case {
        Rational seconds;
        std::optional<uint32_t> ms;
    } cases[] = {
        {Rational(1), 1000u},
        {Rational(1, 2000), 1u},   // half a millisecond rounds up
        {Rational(-1, 2000), 0u},  // -0.5 ms rounds up to 0
        {Rational(0), 0u},
        {Rational(-1, 1000), std::nullopt},
        {Rational(4294967295LL, 1000), 4294967295u},
        {Rational(4294967296LL, 1000), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeout_milliseconds(c.seconds), c.ms) << c.seconds.to_string();
}

// Halves round up at the given digits, so 0.125 with 2 digits gives 13/100, and NaN reads as 0.
TEST(SpinButton, ValueRoundedToItsDigits) {
    struct Case {
        double v;
        unsigned digits;
        Rational value;
    } cases[] = {
        {2.5, 0, Rational(3)},
        {-2.5, 0, Rational(-2)},
        {1.1, 2, Rational(11, 10)},  // the double 1.1 is not 11/10; the rounding makes it so
        {0.125, 2, Rational(13, 100)},
        {7.0, 0, Rational(7)},
        {std::nan(""), 2, Rational(0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spin_value_exact(c.v, c.digits), c.value) << c.v << " " << c.digits;
    // A range's value is taken exactly, without rounding.
    EXPECT_EQ(exact_rational(1.1), Rational(mpq_class(1.1)));
    EXPECT_NE(exact_rational(1.1), Rational(11, 10));
    EXPECT_EQ(exact_rational(INFINITY), std::nullopt);
}

// An underscore anywhere in the label makes it a mnemonic, not only a leading one.
TEST(Labels, MnemonicExactlyWithUnderscore) {
    EXPECT_TRUE(label_is_mnemonic("_File"));
    EXPECT_TRUE(label_is_mnemonic("Save_as"));
    EXPECT_FALSE(label_is_mnemonic("File"));
}

// Alpha is ignored; from8 repeats each byte, so 0x4d becomes 0x4d4d.
TEST(ColorTags, NamedByRgbIgnoringAlpha) {
    struct Case {
        Color color;
        const char* name;
    } cases[] = {
        {Color{65535, 32768, 0}, "cffff80000000"},
        {Color{65535, 32768, 0, 0}, "cffff80000000"},
        {Color{0, 0, 0}, "c000000000000"},
        {Color::from8(0x4d, 0x23, 0x19), "c4d4d23231919"},
        {Color{1, 0xabcd, 0x10}, "c0001abcd0010"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(color_tag_name(c.color), c.name);
}

// Text is cut at the first zero byte and valid UTF-8 passes unchanged; other text is read as
// Latin-1 and re-encoded.
TEST(ColorTags, DisplayableText) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "abc"},
        {std::string("ab\0cd", 5), "ab"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9", "caf\xC3\xA9"},  // not UTF-8: taken as Latin-1
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_view_displayable(c.in), c.out);
}

// A missing setting falls back to the default for that side only. A value that is not an integer,
// is negative, or is too large for int (2^40 here) gives no size, which leaves GTK's natural size.
TEST(Geometry, DefaultSizeFromTheSettings) {
    using Size = std::optional<std::pair<int, int>>;
    struct Case {
        std::optional<Rational> width, height;
        Size size;
    } cases[] = {
        {std::nullopt, std::nullopt, Size({800, 600})},  // first start
        {Rational(1024), Rational(700), Size({1024, 700})},
        {Rational(1024), std::nullopt, Size({1024, 600})},
        {Rational(25, 2), Rational(700), std::nullopt},  // not an integer: GTK's natural size
        {Rational(1024), Rational(-5), std::nullopt},
        {Rational(int64_t{1} << 40), Rational(700), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(restored_default_size(c.width, c.height, 800, 600), c.size);
}

// A position is saved when none is stored yet, or when either coordinate has moved by more than
// two pixels: from (10,10), (12,8) is not saved, while (13,10) and (10,7) are.
TEST(Geometry, PositionSavedOnlyAfterAMoveOfMoreThanTwoPixels) {
    using Pos = std::pair<int64_t, int64_t>;
    struct Case {
        std::optional<Pos> stored;
        Pos now;
        bool saved;
    } cases[] = {
        {std::nullopt, {10, 10}, true},
        {Pos{10, 10}, {10, 10}, false},
        {Pos{10, 10}, {12, 8}, false},
        {Pos{10, 10}, {13, 10}, true},
        {Pos{10, 10}, {10, 7}, true},
        {Pos{-5, 0}, {-3, 2}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(position_needs_saving(c.stored, c.now), c.saved);
}

// Each window key pairs its settings name with a default size.
TEST(Geometry, WindowKeysAndTheirDefaultSizes) {
    struct Case {
        WindowKey key;
        const char* name;
        int width, height;
    } cases[] = {
        {kWinMain, "win-main", 800, 600},
        {kWinInfoText, "win-info-text", 500, 400},
        {kWinSave, "win-save", 640, 480},
        {kWinOpen, "win-open", 640, 480},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key.key, c.name);
        EXPECT_EQ(c.key.default_width, c.width);
        EXPECT_EQ(c.key.default_height, c.height);
    }
}
