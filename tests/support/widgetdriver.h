#pragma once

// Driving dialogs as a user does, through the names of their widgets. Header only: the tests
// that use it link the widgets they drive.

#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <QtTest>

// The entries a combo box offers, in order.
inline QStringList comboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Clicks the push button named `name` inside `parent`; a failure when there is none.
inline void clickButton(QWidget &parent, const char *name)
{
    auto *button = parent.findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}
