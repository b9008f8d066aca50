// The date-time text under settings the locales of the test machine do not all offer.
#include "component/date_time_text.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

using Kind = DatePart::Kind;

// The designators are the same in all settings built here; the parameters carry what the cases
// vary.
RegionalSettings Settings(std::vector<DatePart> date, bool twelve_hour, bool leading_zero,
                          bool designator_first, std::string separator = ":") {
  RegionalSettings settings;
  settings.short_date = std::move(date);
  settings.twelve_hour_clock = twelve_hour;
  settings.time_leading_zero = leading_zero;
  settings.designator_first = designator_first;
  settings.time_separator = std::move(separator);
  settings.am_designator = "am";
  settings.pm_designator = "pm";
  return settings;
}

TEST(DateTimeTextTest, FieldsOrderWidthsAndClock) {
  const std::vector<DatePart> iso = {{Kind::kYear, 4, {}},
                                     {Kind::kText, 0, "-"},
                                     {Kind::kMonth, 2, {}},
                                     {Kind::kText, 0, "-"},
                                     {Kind::kDay, 2, {}}};
  // A width is the least number of digits, not a limit: with width 1 day 3 reads "3" and day 25
  // reads "25". The two-digit year turns 2009 into "09".
  const std::vector<DatePart> narrow = {{Kind::kDay, 1, {}},
                                        {Kind::kText, 0, "/"},
                                        {Kind::kMonth, 1, {}},
                                        {Kind::kText, 0, "/"},
                                        {Kind::kYear, 2, {}}};
  const auto iso24 = Settings(iso, false, true, false);
  // Without the leading zero only the hour gets shorter: 16:05:06 reads "4.05.06 pm", with minutes
  // and seconds still two digits wide.
  const auto narrow12 = Settings(narrow, true, false, false, ".");
  const auto first12 = Settings(narrow, true, true, true);
  const struct {
    const char* label;
    int year, month, day, hour, minute, second;
    const RegionalSettings* settings;
    const char* text;
  } cases[] = {
      {"24-hour", 2009, 2, 3, 4, 5, 6, &iso24, "2009-02-03 04:05:06"},
      {"narrow fields, 12-hour afternoon", 2009, 2, 3, 16, 5, 6, &narrow12, "3/2/09 4.05.06 pm"},
      {"noon is 12 pm", 2010, 11, 25, 12, 0, 0, &narrow12, "25/11/10 12.00.00 pm"},
      {"the hour after midnight is 12 am", 2010, 11, 25, 0, 30, 0, &narrow12,
       "25/11/10 12.30.00 am"},
      {"designator first", 2010, 11, 25, 23, 59, 58, &first12, "25/11/10 pm 11:59:58"},
      {"midnight writes the date only", 2010, 11, 25, 0, 0, 0, &first12, "25/11/10"},
      {"leap day", 2000, 2, 29, 1, 2, 3, &iso24, "2000-02-29 01:02:03"},
      {"day zero", 1899, 12, 30, 0, 0, 0, &iso24, "1899-12-30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each expected text starts from encoded fields, so a case also shows that the seconds survive
    // being held as a fraction of a day.
    const auto value = EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(DateTimeText(*value, *c.settings), c.text);
  }
  EXPECT_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0.0);
  // The whole part counts days from 1899-12-30, which makes 1900-01-01 day 2, and noon adds one
  // half. Both this value and zero are exact in binary, so plain equality is enough.
  EXPECT_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0), 2.5);
  // Zero is a valid date-time, not a missing one, and being midnight it shows no time.
  EXPECT_EQ(DateTimeText(0, iso24), "1899-12-30");
}

// Each call breaks a single field and keeps the others valid, so a refusal can only come from that
// field. The check is whether a value is present, since a valid date-time may itself be 0.0.
TEST(DateTimeTextTest, InvalidFieldsAreRefused) {
  EXPECT_FALSE(EncodeDateTime(2001, 2, 29, 0, 0, 0));
  EXPECT_FALSE(EncodeDateTime(2000, 13, 1, 0, 0, 0));
  EXPECT_FALSE(EncodeDateTime(2000, 0, 1, 0, 0, 0));
  EXPECT_FALSE(EncodeDateTime(2000, 4, 31, 0, 0, 0));
  EXPECT_FALSE(EncodeDateTime(2000, 1, 1, 24, 0, 0));
  EXPECT_FALSE(EncodeDateTime(2000, 1, 1, 0, 60, 0));
  EXPECT_FALSE(EncodeDateTime(2000, 1, 1, 0, 0, 60));
}

}  // namespace
}  // namespace dorvane
