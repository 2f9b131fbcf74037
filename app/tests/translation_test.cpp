#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include "app/program.h"

namespace kb::app::test {
namespace {

// Qt's own dialogs and menus speak Bulgarian once the start-up has loaded
// Qt's translation (installed with the set-up's qt6-translations-l10n).
TEST(QtTranslation, QtsOwnTextsAreBulgarian)
{
    ASSERT_TRUE(loadQtTranslation(*QCoreApplication::instance()));
    for (const auto& [context, english] : {std::pair{"QLineEdit", "Select All"}, std::pair{"QFileDialog", "&Open"},
                                           std::pair{"QPlatformTheme", "Cancel"}}) {
        SCOPED_TRACE(english);
        const QString shown = QCoreApplication::translate(context, english);
        EXPECT_NE(shown, QString::fromUtf8(english));
        EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << shown.toStdString();
    }
}

} // namespace
} // namespace kb::app::test
