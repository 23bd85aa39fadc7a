#pragma once

#include "store/contact.h"

#include <QByteArray>
#include <QList>
#include <QScrollArea>
#include <utility>

class AddrEntitiesEditor;
class DateEntitiesEditor;
class EntitiesEditor;
class GenericEntitiesEditor;
class IMEntitiesEditor;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// The scrollable form in which the user changes one contact: the photo, the name parts, the
// nickname, the organization and the note as single fields, and repeatable rows for phones,
// e-mail addresses, dates, IM accounts, related names, postal and web addresses.
//
// Every single field and every row keeps the entity it was loaded from (its `_id`, `src_id` and
// the columns the form does not edit), so the edit dialog can tell added, updated and deleted
// items apart and an untouched item reads back as it was loaded.
//
// Child names: the photo "lbPhoto" and the link "lbDeletePhoto"; the name fields "txtPrefix",
// "txtFirstName", "txtMiddleName", "txtLastName", "txtSuffix"; "txtNickname"; "txtJobTitle",
// "txtDepartment", "txtCompany"; the sections "wdPhone", "wdEmail", "wdDate", "wdIM",
// "wdRelation", "wdAddress", "wdWebsite"; the note "txtNote".
class ContactEditor : public QScrollArea
{
    Q_OBJECT

public:
    explicit ContactEditor(QWidget *parent = nullptr);

    // Loads the contact into the empty form: the first entity of each single field's kind and
    // one row per entity of each section's kind. Sections of kinds the contact lacks stay empty.
    void setContact(const Contact &contact);

    // The entities as edited, each over a copy of the entity it was loaded from.
    Entity nameEntity() const;
    Entity nicknameEntity() const;
    Entity organizationEntity() const;
    Entity noteEntity() const;
    // True when the form holds photo bytes (a loaded or chosen photo not deleted since).
    bool hasPhoto() const { return !m_photoBytes.isEmpty(); }
    // data15 the photo bytes, data4 their digest.
    Entity photoEntity() const;
    // The kinds with a section, in ascending type code, each with one entity per row.
    QList<std::pair<int, QList<Entity>>> sectionEntities() const;

    // The texts of the first and the last name fields as typed.
    QString firstName() const;
    QString lastName() const;

public slots:
    // Forgets the photo bytes and shows the empty picture. The argument is the activated link.
    void resetPhoto(const QString &link = QString());

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildPhotoPanel(QWidget *content);
    QLineEdit *addLineEdit(QGridLayout *layout, const char *objectName, const QString &placeholder);
    void choosePhoto();
    // Takes `path` as the contact's photo when it is a JPEG or PNG picture: scaled to fit 320 x
    // 320 and stored as JPEG. False when the file is in neither format.
    bool takePhotoFile(const QString &path);
    void showPhoto();

    QWidget *m_content;
    QLabel *m_photo = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_firstName = nullptr;
    QLineEdit *m_middleName = nullptr;
    QLineEdit *m_lastName = nullptr;
    QLineEdit *m_suffix = nullptr;
    QLineEdit *m_nickname = nullptr;
    QLineEdit *m_jobTitle = nullptr;
    QLineEdit *m_department = nullptr;
    QLineEdit *m_company = nullptr;
    QPlainTextEdit *m_note = nullptr;
    // Sections by type code, in ascending order.
    QList<std::pair<int, EntitiesEditor *>> m_sections;

    QByteArray m_photoBytes;
    Entity m_loadedPhoto;
    Entity m_loadedName;
    Entity m_loadedNickname;
    Entity m_loadedOrganization;
    Entity m_loadedNote;
};
