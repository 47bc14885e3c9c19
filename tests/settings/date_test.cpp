/*
 * Checks Date's conversion to and from Unix seconds with a zone offset, the exact Rational
 * difference between two dates whatever their zones, and the calendar check in valid(), which
 * refuses a leap day in a common year.
 */
#include "settings/date.h"

#include <gtest/gtest.h>

using quarvelin::Date;
using quarvelin::Rational;

TEST(Date, UnixSecondsAndBack) {
    Date d = quarvelin::build_date_value();
    // 2011-12-18 10:41:46 UTC
    EXPECT_EQ(d.unix_seconds(), Rational(1324204906));
    Date back = Date::from_unix(d.unix_seconds(), 3600);
    EXPECT_EQ(back, d);
}

TEST(Date, ExactDifference) {
    Date a = quarvelin::build_date_value();
    Date b = a;
    b.second += 1;
    b.fraction = Rational(1, 4);
    EXPECT_EQ(quarvelin::seconds_between(a, b), Rational(5, 4));
    Date other_zone = Date::from_unix(a.unix_seconds(), -7200);
    // The difference compares instants, so the same moment shown in another zone is 0 seconds
    // away.
    EXPECT_EQ(quarvelin::seconds_between(a, other_zone), Rational(0));
    EXPECT_EQ(other_zone.hour, 8);
}

TEST(Date, NowIsValid) { EXPECT_TRUE(Date::now().valid()); }

TEST(Date, Validity) {
    Date d;
    d.year = 2023;
    d.month = 2;
    d.day = 29;
    EXPECT_FALSE(d.valid());
    d.year = 2024;
    EXPECT_TRUE(d.valid());
}
