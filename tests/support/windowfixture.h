#pragma once

// Shared fixture of the main window tests: the per-user folders emptied before each test, local
// databases and virtual devices made from the real template, the window's widgets found by name,
// and a ModalSeam that answers every dialog the window opens like a user would. Header only, so
// that only the tests that drive the window link it.

#include "app/mainwindow.h"
#include "app/models/itemmodelmaintree.h"
#include "app/models/mytreeview.h"
#include "dialogkit/modalseam.h"
#include "dialogkit/progressform.h"
#include "platform/platform.h"
#include "store/contactcombinerule.h"
#include "store/localdb.h"
#include "tests/support/widgetdriver.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

namespace windowfixture {

// The texts of the message boxes the seam recorded, in order.
inline QStringList boxTexts(const ModalSeam &seam)
{
    QStringList texts;
    for (const ModalSeam::Shown &shown : seam.shown()) {
        if (!shown.text.isEmpty())
            texts << shown.text;
    }
    return texts;
}

// Empties the per-user folders. Refuses to when the test does not run with its own
// XDG_DATA_HOME (as ctest runs it), so a test never deletes a user's databases.
inline void clearApplicationData()
{
    if (!qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        qFatal("Run the window tests through ctest: XDG_DATA_HOME is not set.");
    for (const char *folder : {"data", "ios_cache", "ios_virtual"})
        QDir(QDir(applicationDataDir()).filePath(QLatin1String(folder))).removeRecursively();
}

inline QString virtualFolder()
{
    return QDir(applicationDataDir()).filePath(QStringLiteral("ios_virtual"));
}

inline QString cacheFile(const QString &udid)
{
    return QDir(applicationDataDir()).filePath(QStringLiteral("ios_cache/") + udid);
}

// Creates a database file at `path` holding `contacts`; those named in `group` join that group.
inline void
makeDatabase(const QString &path, const QList<Contact> &contacts,
             std::shared_ptr<AbsContactCombineRule> rule = std::make_shared<LocalDbCombineRule>(),
             const QString &group = QString(), const QStringList &members = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    LocalDb db(path, std::move(rule));
    db.createFromTemplate();
    for (const Contact &c : contacts) {
        Contact stored;
        bool merged = false;
        db.mergeContact(c, stored, merged);
        if (members.contains(c.full_name))
            db.setContactGroup(stored._id, db.groupIdForName(group), group);
    }
    db.close();
}

// Answers dialogs as a user: OK on the connection tips, runs progress forms, types `databaseName`
// into the database picker, picks item `targetChoice` in the target chooser (recording what it
// offered), answers the question whether to allow contact sync with `allowContactSync`, and
// closes every other message box after the seam recorded its text.
class User
{
public:
    User() : seam([this](QDialog &dialog) { answer(dialog); }) {}

    // Typed into the database picker; when empty the name the picker proposes is taken.
    QString databaseName;
    QString proposedName; // what the database picker proposed last
    int targetChoice = 0;
    // The answer to the question whether to allow this computer to sync contacts with a phone.
    bool allowContactSync = false;
    // Called once, when the next progress form opens, before it runs.
    std::function<void()> whenProgressShows;
    // When set, takes the place of running the next progress form: it acts on the shown form
    // like a user (watches it, presses Cancel, or runs it with exec()). Used once.
    std::function<void(ProgressForm &)> handleNextProgress;
    QStringList offeredTargets;
    // Asked first about every dialog; a dialog it answers (returning true) goes no further. For
    // the dialogs of one test, such as a file dialog.
    std::function<bool(QDialog &)> answerFirst;
    ModalSeam seam;

    QStringList names() const
    {
        QStringList list;
        for (const ModalSeam::Shown &shown : seam.shown())
            list << shown.name;
        return list;
    }
    QStringList boxTexts() const { return windowfixture::boxTexts(seam); }
    // The texts of the critical boxes shown.
    QStringList errors() const
    {
        QStringList list;
        for (const ModalSeam::Shown &shown : seam.shown()) {
            if (shown.icon == QMessageBox::Critical)
                list << shown.text;
        }
        return list;
    }

private:
    void answer(QDialog &dialog)
    {
        const QString name = dialog.objectName();
        if (answerFirst && answerFirst(dialog))
            return;
        if (name == QLatin1String("ConnectionTips")) {
            clickBoxButton(dialog, QMessageBox::Ok);
        } else if (auto *form = qobject_cast<ProgressForm *>(&dialog)) {
            if (whenProgressShows)
                std::exchange(whenProgressShows, nullptr)();
            if (handleNextProgress)
                std::exchange(handleNextProgress, nullptr)(*form);
            else
                dialog.exec();
        } else if (name == QLatin1String("LocalDbSelForm")) {
            auto *names = dialog.findChild<QComboBox *>(QStringLiteral("cbLocalDbNames"));
            proposedName = names->currentText();
            if (!databaseName.isEmpty())
                names->setEditText(databaseName);
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnOK")),
                              Qt::LeftButton);
        } else if (auto *box = qobject_cast<QMessageBox *>(&dialog);
                   box &&
                   box->text() == MainWindow::tr("IDS_ALLOW_CONTACT_SYNC_WITH_THIS_COMPUTER")) {
            clickBoxButton(dialog, allowContactSync ? QMessageBox::Yes : QMessageBox::No);
        } else if (name == QLatin1String("DataSourceSelForm")) {
            auto *choices = dialog.findChild<QComboBox *>(QStringLiteral("cbDevice"));
            offeredTargets = comboTexts(choices);
            if (targetChoice >= choices->count())
                return;
            choices->setCurrentIndex(targetChoice);
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnOK")),
                              Qt::LeftButton);
        }
    }
};

// Named access to the window's parts.
struct Window
{
    Window() : window(std::make_unique<MainWindow>()) {}

    MyTreeView *tree() const { return window->findChild<MyTreeView *>(QStringLiteral("treeMain")); }
    MyTreeView *list() const
    {
        return window->findChild<MyTreeView *>(QStringLiteral("treeContacts"));
    }
    ItemModelMainTree *model() const { return static_cast<ItemModelMainTree *>(tree()->model()); }
    QLabel *label(const char *name) const
    {
        return window->findChild<QLabel *>(QLatin1String(name));
    }
    QString total() const { return label("lbTotal")->text(); }
    QAction *action(const char *id) const
    {
        return window->findChild<QAction *>(QLatin1String(id));
    }

    ItemModelMainTree::ItemNode *devices() const { return model()->deviceRoot(); }
    ItemModelMainTree::ItemNode *databases() const { return model()->localDbRoot(); }
    QStringList captions(ItemModelMainTree::ItemNode *parent) const
    {
        QStringList list;
        for (int row = 0; row < parent->childCount(); ++row)
            list << parent->child(row)->caption;
        return list;
    }
    ItemModelMainTree::DBItemNode *store(ItemModelMainTree::ItemNode *root, int row) const
    {
        return static_cast<ItemModelMainTree::DBItemNode *>(root->child(row));
    }
    void select(ItemModelMainTree::ItemNode *node) const
    {
        tree()->setCurrentIndex(model()->indexOfNode(node));
    }
    void selectRoot(int row) const { tree()->setCurrentIndex(model()->index(row, 0)); }
    QStringList listedNames() const
    {
        QStringList names;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            names << list()->model()->index(row, 0).data().toString();
        return names;
    }
    int selectedRows() const
    {
        return static_cast<int>(list()->selectionModel()->selectedRows().size());
    }

    std::unique_ptr<MainWindow> window;
};

} // namespace windowfixture
