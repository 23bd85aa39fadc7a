#pragma once

#include "presentation/contactformatter.h"
#include "store/contact.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

// The read-only panel that shows one contact: a header with the photo and the name block, then
// one titled section per kind of data the contact has. Clicking the photo offers to save it.
//
// Child names for the window's style sheet and for tests: the photo label "imgPhoto" (object
// and accessible name), the name block "lbName", the sections "wdPhone", "wdEmail", "wdDate",
// "wdIM", "wdOrganization", "wdRelationship", "wdAddress", "wdWebsite", "wdNotes", each holding
// its caption "lbCaption" and one "lbLine" per entity.
//
// However large a contact, it shows at once: a section lists the first hundred entities of
// its kind and then a line "lbMore" that tells how many more there are, and a value of more than
// a thousand characters is shortened. A shortened label's tip says so, and its context menu
// ("actCopyWholeText") copies the whole text.
//
// Contact texts are always shown literally: plain-text labels for plain lines, and escaped
// values inside the address lines, the only lines with markup of their own.
class ContactDisplayer : public QScrollArea
{
    Q_OBJECT

public:
    explicit ContactDisplayer(QWidget *parent = nullptr);

    // Rebuilds the content for `contact`. The panel keeps its own copy of the contact, so the
    // list it came from may change meanwhile.
    void showContact(const Contact &contact);
    // Shows an empty panel.
    void clearContact();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Replaces the content widget; the old one is deleted by the event loop, so a call made from
    // one of its own events is safe.
    void replaceContent(QWidget *content);
    void fitContentWidth();
    QWidget *buildHeader(QWidget *content);
    void addSection(const ContactSection &shown);
    void savePhoto();

    Contact m_contact;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
};
