// Which locale variables name UTF-8.
#include <gtest/gtest.h>

#include "cli/locale.h"

namespace {

using talvern::TextForm;

// A table test: each row gives the values of LC_ALL, LC_CTYPE and LANG with the form they must
// lead to, and one loop feeds the rows to text_form_of_locale. The values are passed as arguments,
// so the environment of the test run plays no part. nullptr stands for a variable that is not set,
// "" for one set to nothing.
TEST(Locale, FirstSetVariableNamesTheCharacterSet) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        TextForm form;
    };
    // In "de_DE.UTF8@euro" the part between dot and "@" is compared, so the modifier does no harm.
    // In {"", "POSIX", "C.UTF-8"} the empty LC_ALL is passed over and POSIX decides, so LANG is
    // not consulted and the form is bytes.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, TextForm::bytes},
        {nullptr, nullptr, "C.UTF-8", TextForm::utf8},
        {nullptr, nullptr, "ja_JP.UTF-8", TextForm::utf8},
        {nullptr, nullptr, "ja_JP.utf8", TextForm::utf8},
        {nullptr, nullptr, "en_US.Utf-8", TextForm::utf8},
        {nullptr, nullptr, "de_DE.UTF8@euro", TextForm::utf8},
        {nullptr, nullptr, "de_DE.UTF-8@", TextForm::utf8},
        {nullptr, "UTF-8", nullptr, TextForm::utf8},  // the whole value without a dot
        {nullptr, "utf8", nullptr, TextForm::utf8},
        {nullptr, nullptr, "C", TextForm::bytes},
        {nullptr, nullptr, "POSIX", TextForm::bytes},
        {nullptr, nullptr, "ja_JP.SJIS", TextForm::bytes},
        {nullptr, nullptr, "ja_JP.eucJP", TextForm::bytes},
        {nullptr, nullptr, "ja_JP", TextForm::bytes},
        {nullptr, nullptr, "ja_JP.UTF-16", TextForm::bytes},
        {nullptr, nullptr, "ja_JP.UTF-8x", TextForm::bytes},
        {nullptr, nullptr, "ja_JP.x.UTF-8", TextForm::bytes},  // after the first dot
        {nullptr, nullptr, "UTF-8@euro", TextForm::bytes},     // no dot: the whole value
        {nullptr, nullptr, "en_US@UTF-8", TextForm::bytes},
        {nullptr, nullptr, ".UTF-8", TextForm::utf8},
        // The first of LC_ALL, LC_CTYPE, LANG that is set and not empty.
        {"C", "C.UTF-8", "C.UTF-8", TextForm::bytes},
        {"C.UTF-8", "C", "C", TextForm::utf8},
        {"", "C.UTF-8", "C", TextForm::utf8},
        {"", "", "C.UTF-8", TextForm::utf8},
        {"", "POSIX", "C.UTF-8", TextForm::bytes},
        {nullptr, "", "ja_JP.SJIS", TextForm::bytes},
        {"", "", "", TextForm::bytes},
    };
    for (const Case& c : cases) {
        // The three values tell which row failed; "(unset)" keeps a null apart from an empty
        // value, which prints as nothing.
        EXPECT_EQ(talvern::text_form_of_locale(c.lc_all, c.lc_ctype, c.lang), c.form)
            << (c.lc_all ? c.lc_all : "(unset)") << " " << (c.lc_ctype ? c.lc_ctype : "(unset)") << " "
            << (c.lang ? c.lang : "(unset)");
    }
}

}  // namespace
