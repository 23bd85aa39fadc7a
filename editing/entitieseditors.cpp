/*
 * Builds the repeatable sections of the contact editor. EntitiesEditor keeps a grid with a caption
 * row on top, one data row per entity below it, and a remove button beside each row. Each
 * subclass's buildRow lays out that row's widgets, and its readRow writes them back over a copy of
 * the entity the row was loaded from. Label combo boxes share one model and one completer per
 * label table. setLabelCombo and readLabelCombo convert between a stored code and custom label and
 * the text shown in the combo box.
 */
#include "editing/entitieseditors.h"

#include "store/contactcombinerule.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int ButtonSize = EntitiesEditor::ButtonSize;
constexpr int WideLabelWidth = EntitiesEditor::LabelWidth;
constexpr int NarrowLabelWidth = EntitiesEditor::NarrowLabelWidth;

// Gives the store's name for the data column numbered n. In every row below, col(2) and col(3)
// hold the label code and the custom label.
const QString &col(int n)
{
    return pim::dataColumn(n);
}

// Writes an edited value over the loaded one. An empty value leaves a column the entity never
// had absent, so that a row saved untouched equals what it was loaded from.
void assign(Entity &e, int column, const QVariant &value)
{
    // Example: a phone loaded without data3 and saved with no custom label yields an empty string
    // here, so data3 stays absent. Had the entity held data3, it would be overwritten, even with
    // an empty value.
    if (!e.hasValue(col(column)) && !combineHasText(value))
        return;
    e.setValue(col(column), value);
}

void assignLabel(Entity &e, int codeColumn, int customColumn, const QComboBox *combo)
{
    // readLabelCombo fills both outputs, so both columns are written. Picking an item clears a
    // stored custom label, and typing a label sets the code to 0.
    int code = 0;
    QString custom;
    readLabelCombo(combo, code, custom);
    assign(e, codeColumn, code);
    assign(e, customColumn, custom);
}

QToolButton *newIconButton(const QString &objectName, const QString &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(QIcon(icon));
    // The button and its icon form one ButtonSize square. Auto-raise draws the button flat until
    // the pointer is over it.
    button->setFixedSize(ButtonSize, ButtonSize);
    button->setIconSize(QSize(ButtonSize, ButtonSize));
    button->setAutoRaise(true);
    return button;
}

} // namespace

QStandardItemModel *newLabelModel(const QMap<int, QString> &labels, QObject *parent)
{
    // Entries come in QMap order, so model row i holds the i-th smallest code. findData in
    // setLabelCombo looks codes up through the UserRole data set here.
    auto *model = new QStandardItemModel(parent);
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        auto *item = new QStandardItem(it.value());
        item->setData(it.key(), Qt::UserRole);
        model->appendRow(item);
    }
    return model;
}

QCompleter *newLabelCompleter(QStandardItemModel *labels, QObject *parent)
{
    auto *completer = new QCompleter(labels, parent);
    // As the user types, inline completion writes the rest of the first matching label into the
    // edit, selected.
    completer->setCompletionMode(QCompleter::InlineCompletion);
    // Labels match case-sensitively, so completion must not turn "mobile" into "Mobile".
    completer->setCaseSensitivity(Qt::CaseSensitive);
    return completer;
}

void setLabelCombo(QComboBox *combo, QStandardItemModel *labels, QCompleter *completer, int code,
                   const QString &custom)
{
    combo->setModel(labels);
    // The edit field comes with its completer, so that the combo box makes none of its own: a
    // line edit takes a shared completer over when it gets the focus.
    auto *edit = new QLineEdit(combo);
    edit->setCompleter(completer);
    combo->setLineEdit(edit);
    // A typed label must stay typed text: an item made from it would carry no code (and would
    // join every combo box of the shared model).
    combo->setInsertPolicy(QComboBox::NoInsert);
    // A custom label wins over the code. std::max maps findData's -1, meaning no item carries code
    // 0, to index 0 before the custom text is written over it.
    if (!custom.isEmpty()) {
        combo->setCurrentIndex(std::max(0, combo->findData(0)));
        combo->setEditText(custom);
    } else {
        // Example: code 2 in a table {1, 2, 3} selects index 1, while code 7 selects index 0.
        combo->setCurrentIndex(std::max(0, combo->findData(code)));
    }
}

void readLabelCombo(const QComboBox *combo, int &code, QString &custom)
{
    // Example: with an item "Mobile", the text "Mobile" yields that item's code and an empty
    // custom label. "mobile" matches no item, so it comes back as code 0 with the custom label
    // "mobile".
    const QString text = combo->currentText();
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        code = combo->itemData(index).toInt();
        custom.clear();
    } else {
        code = 0;
        custom = text;
    }
}

EntitiesEditor::Row::~Row() = default;

EntitiesEditor::EntitiesEditor(const QString &objectName, const QString &caption, int defaultCode,
                               int buttonColumn, int rowSpan, QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_defaultCode(defaultCode),
      m_buttonColumn(buttonColumn), m_rowSpan(rowSpan)
{
    setObjectName(objectName);
    m_grid->setContentsMargins(0, 6, 0, 6);
    m_grid->setHorizontalSpacing(ColumnSpacing);
    m_grid->setVerticalSpacing(4);
    // The first fields of every section start where the single fields of the form start.
    m_grid->setColumnMinimumWidth(0, WideLabelWidth);

    auto *title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("lbCaption"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    QToolButton *addButton =
        newIconButton(QStringLiteral("btnAdd"), QStringLiteral(":res/add.png"), this);
    connect(addButton, &QToolButton::pressed, this, &EntitiesEditor::add);
    // Grid row 0 holds the caption across columns 0 to m_buttonColumn - 1 and the add button in
    // m_buttonColumn. Data rows start at grid row 1, the first value of m_nextGridRow.
    m_grid->addWidget(title, 0, 0, 1, m_buttonColumn);
    m_grid->addWidget(addButton, 0, m_buttonColumn, Qt::AlignRight);
}

EntitiesEditor::~EntitiesEditor() = default;

void EntitiesEditor::addEntities(const QList<Entity> &list)
{
    for (const Entity &e : list)
        appendRow(e);
}

QList<Entity> EntitiesEditor::entities() const
{
    QList<Entity> list;
    list.reserve(static_cast<qsizetype>(m_rows.size()));
    for (const auto &row : m_rows) {
        // Each entity starts as a copy of the loaded one, and readRow writes the row's widgets
        // over it. Columns the row does not show therefore come back exactly as loaded.
        Entity e = row->loaded;
        readRow(*row, e);
        list.append(e);
    }
    return list;
}

void EntitiesEditor::add()
{
    // The new Entity has only data2 set. buildRow reads the label code from data2, so the new
    // row's label box shows the section's default label.
    Entity e;
    e.setValue(col(2), m_defaultCode);
    appendRow(e);
}

void EntitiesEditor::remove()
{
    // sender() is null when remove() is called directly rather than through a signal. In that case
    // no row matches and nothing is removed.
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [this](const auto &row) {
        return row->removeButton == sender();
    });
    if (found == m_rows.end())
        return;
    // The widgets are children of the section, not of the Row, so each one is taken out of the
    // grid and deleted here, and erasing the Row frees only its record. Grid rows are never
    // reused, because m_nextGridRow only grows.
    for (QWidget *widget : (*found)->widgets) {
        m_grid->removeWidget(widget);
        widget->hide();
        // The sender is among them: it is still inside its signal.
        widget->deleteLater();
    }
    m_rows.erase(found);
}

void EntitiesEditor::appendRow(const Entity &e)
{
    // buildRow runs before the remove button exists. The button then goes into the row's first
    // grid row, in the button column, and is recorded among the row's widgets so that remove()
    // deletes it too.
    std::unique_ptr<Row> row = buildRow(e, m_nextGridRow);
    row->loaded = e;
    row->removeButton =
        newIconButton(QStringLiteral("btnRemove"), QStringLiteral(":res/remove.png"), this);
    connect(row->removeButton, &QToolButton::pressed, this, &EntitiesEditor::remove);
    place(*row, row->removeButton, m_nextGridRow, m_buttonColumn);
    // Example: addresses span 5 grid rows, so three addresses loaded into an empty section start
    // at grid rows 1, 6 and 11.
    m_nextGridRow += m_rowSpan;
    m_rows.push_back(std::move(row));
}

void EntitiesEditor::place(Row &row, QWidget *widget, int gridRow, int column, int rowSpan,
                           int columnSpan)
{
    m_grid->addWidget(widget, gridRow, column, rowSpan, columnSpan);
    row.widgets.append(widget);
}

void EntitiesEditor::guardWheel(QWidget *widget)
{
    // StrongFocus leaves out wheel focus, so turning the wheel over the widget does not focus it.
    // eventFilter therefore keeps seeing the widget as unfocused.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(this);
}

bool EntitiesEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        !static_cast<QWidget *>(watched)->hasFocus()) {
        // Ignored, the event goes on to the parents: the scroll area scrolls.
        event->ignore();
        // Returning true keeps the widget itself from acting on the wheel.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit *EntitiesEditor::newLineEdit(const QString &objectName, const QString &placeholder,
                                       const QString &text)
{
    auto *edit = new QLineEdit(text, this);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QComboBox *EntitiesEditor::newLabelCombo(const QString &objectName,
                                         const QMap<int, QString> &labels, int code,
                                         const QString &custom, int width)
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(objectName);
    combo->setFixedWidth(width);
    guardWheel(combo);
    // Models are keyed by the table's address, so every combo box over the same QMap object shares
    // one model and one completer, both owned by the section. Equal tables at different addresses
    // get separate models.
    LabelModel &shared = m_labelModels[&labels];
    if (!shared.model) {
        shared.model = newLabelModel(labels, this);
        shared.completer = newLabelCompleter(shared.model, this);
    }
    setLabelCombo(combo, shared.model, shared.completer, code, custom);
    return combo;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Holds the widgets buildRow made for a generic row, so readRow can read them back.
struct GenericRow : EntitiesEditor::Row
{
    QComboBox *label = nullptr;
    QLineEdit *text = nullptr;
};

} // namespace

GenericEntitiesEditor::GenericEntitiesEditor(const QString &objectName, const QString &caption,
                                             const QString &placeholder,
                                             const QMap<int, QString> &labels, int defaultCode,
                                             QWidget *parent)
    : EntitiesEditor(objectName, caption, defaultCode, 2, 1, parent), m_placeholder(placeholder),
      m_labels(labels)
{
    // The text field's column takes the spare width, while the label box stays at WideLabelWidth.
    m_grid->setColumnStretch(1, 1);
}

std::unique_ptr<EntitiesEditor::Row> GenericEntitiesEditor::buildRow(const Entity &e, int gridRow)
{
    auto row = std::make_unique<GenericRow>();
    // The label comes from data2 (code) and data3 (custom label), and the text from data1,
    // matching what readRow writes back.
    row->label = newLabelCombo(QStringLiteral("cbLabel"), m_labels, e.code(col(2)), e.text(col(3)),
                               WideLabelWidth);
    row->text = newLineEdit(QStringLiteral("txtValue"), m_placeholder, e.text(col(1)));
    place(*row, row->label, gridRow, 0);
    place(*row, row->text, gridRow, 1);
    return row;
}

void GenericEntitiesEditor::readRow(const Row &row, Entity &e) const
{
    // The cast holds because buildRow above made every row of this section as a GenericRow.
    const auto &r = static_cast<const GenericRow &>(row);
    assignLabel(e, 2, 3, r.label);
    // The text is trimmed, so an entry of only spaces counts as empty and leaves an absent data1
    // absent.
    assign(e, 1, r.text->text().trimmed());
}

// ---------------------------------------------------------------------------------------------

namespace {

struct DateRow : EntitiesEditor::Row
{
    QComboBox *label = nullptr;
    QDateTimeEdit *date = nullptr;
    // What the edit showed after loading: a date the user did not touch keeps its stored text.
    QDateTime shown;
};

} // namespace

DateEntitiesEditor::DateEntitiesEditor(const QString &objectName, const QString &caption,
                                       int defaultCode, QWidget *parent)
    : EntitiesEditor(objectName, caption, defaultCode, 2, 1, parent)
{
    m_grid->setColumnStretch(1, 1);
}

std::unique_ptr<EntitiesEditor::Row> DateEntitiesEditor::buildRow(const Entity &e, int gridRow)
{
    auto row = std::make_unique<DateRow>();
    row->label = newLabelCombo(QStringLiteral("cbLabel"), eventLabels(), e.code(col(2)),
                               e.text(col(3)), WideLabelWidth);
    row->date = new QDateTimeEdit(this);
    row->date->setObjectName(QStringLiteral("dtValue"));
    // Stored dates name a day in UTC; shown in UTC, a birthday is the same day in every zone.
    row->date->setTimeSpec(Qt::UTC);
    row->date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    row->date->setCalendarPopup(true);
    guardWheel(row->date);
    // A stored date is parsed with storedDateTime. A row without a date, such as one made by
    // add(), starts at today's midnight in UTC.
    const QDateTime moment = e.hasValue(col(1))
                                 ? storedDateTime(e.text(col(1)))
                                 : QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    // When the stored text does not parse, the edit keeps its own default value. That default
    // becomes `shown`, so the stored text survives a save unless the user changes the date.
    if (moment.isValid())
        row->date->setDateTime(moment);
    row->shown = row->date->dateTime();
    place(*row, row->label, gridRow, 0);
    place(*row, row->date, gridRow, 1);
    return row;
}

void DateEntitiesEditor::readRow(const Row &row, Entity &e) const
{
    const auto &r = static_cast<const DateRow &>(row);
    assignLabel(e, 2, 3, r.label);
    const QDateTime moment = r.date->dateTime();
    // data1 is written only when the user changed the date or data1 was absent. A new row thus
    // stores the shown day, today unless changed, and an untouched stored date keeps its exact
    // text.
    if (moment != r.shown || !e.hasValue(col(1)))
        e.setValue(col(1), storedDateText(moment));
}

// ---------------------------------------------------------------------------------------------

namespace {

struct IMRow : EntitiesEditor::Row
{
    QComboBox *type = nullptr;
    QComboBox *service = nullptr;
    QLineEdit *account = nullptr;
};

} // namespace

// The default code is 1, and the buttons sit in grid column 3 after type, service and account,
// with one grid row per account.
IMEntitiesEditor::IMEntitiesEditor(const QString &objectName, const QString &caption,
                                   QWidget *parent)
    : EntitiesEditor(objectName, caption, 1, 3, 1, parent)
{
    m_grid->setColumnStretch(2, 1);
}

std::unique_ptr<EntitiesEditor::Row> IMEntitiesEditor::buildRow(const Entity &e, int gridRow)
{
    auto row = std::make_unique<IMRow>();
    // Each label box gets the shared model of its own table, so this section holds two models and
    // two completers.
    row->type = newLabelCombo(QStringLiteral("cbLabel"), imTypeLabels(), e.code(col(2)),
                              e.text(col(3)), NarrowLabelWidth);
    row->service = newLabelCombo(QStringLiteral("cbService"), imServiceLabels(), e.code(col(5)),
                                 e.text(col(6)), WideLabelWidth);
    row->account = newLineEdit(QStringLiteral("txtValue"), tr("Account"), e.text(col(1)));
    place(*row, row->type, gridRow, 0);
    place(*row, row->service, gridRow, 1);
    place(*row, row->account, gridRow, 2);
    return row;
}

void IMEntitiesEditor::readRow(const Row &row, Entity &e) const
{
    const auto &r = static_cast<const IMRow &>(row);
    assignLabel(e, 2, 3, r.type);
    assignLabel(e, 5, 6, r.service);
    assign(e, 1, r.account->text().trimmed());
}

// ---------------------------------------------------------------------------------------------

namespace {

struct AddrRow : EntitiesEditor::Row
{
    QComboBox *type = nullptr;
    QLineEdit *country = nullptr;
    QLineEdit *state = nullptr;
    QLineEdit *city = nullptr;
    QPlainTextEdit *street = nullptr;
    QLineEdit *postcode = nullptr;
};

} // namespace

// Each address spans 5 grid rows: four rows of fields and the gap row that buildRow sizes.
AddrEntitiesEditor::AddrEntitiesEditor(const QString &objectName, const QString &caption,
                                       QWidget *parent)
    : EntitiesEditor(objectName, caption, 1, 3, 5, parent)
{
    m_grid->setColumnStretch(2, 1);
}

std::unique_ptr<EntitiesEditor::Row> AddrEntitiesEditor::buildRow(const Entity &e, int gridRow)
{
    auto row = std::make_unique<AddrRow>();
    row->type = newLabelCombo(QStringLiteral("cbLabel"), addressLabels(), e.code(col(2)),
                              e.text(col(3)), NarrowLabelWidth);
    row->country = newLineEdit(QStringLiteral("txtCountry"), tr("Country"), e.text(col(10)));
    row->state = newLineEdit(QStringLiteral("txtState"), tr("State"), e.text(col(8)));
    row->state->setFixedWidth(NarrowLabelWidth);
    row->city = newLineEdit(QStringLiteral("txtCity"), tr("City"), e.text(col(7)));
    row->street = new QPlainTextEdit(e.text(col(4)), this);
    row->street->setObjectName(QStringLiteral("txtStreet"));
    row->street->setPlaceholderText(tr("Street"));
    row->street->setTabChangesFocus(true);
    row->street->setMaximumHeight(60);
    row->postcode = newLineEdit(QStringLiteral("txtPostcode"), tr("Postcode"), e.text(col(9)));

    // Starting at gridRow, the rows are: type and country; state and city; street; postcode.
    // Country, street and postcode span columns 1 and 2.
    place(*row, row->type, gridRow, 0);
    place(*row, row->country, gridRow, 1, 1, 2);
    place(*row, row->state, gridRow + 1, 1);
    place(*row, row->city, gridRow + 1, 2);
    place(*row, row->street, gridRow + 2, 1, 1, 2);
    place(*row, row->postcode, gridRow + 3, 1, 1, 2);
    // A gap below each address, so that two addresses read as two.
    m_grid->setRowMinimumHeight(gridRow + 4, 6);
    return row;
}

void AddrEntitiesEditor::readRow(const Row &row, Entity &e) const
{
    const auto &r = static_cast<const AddrRow &>(row);
    assignLabel(e, 2, 3, r.type);
    assign(e, 10, r.country->text().trimmed());
    assign(e, 8, r.state->text().trimmed());
    assign(e, 7, r.city->text().trimmed());
    assign(e, 4, r.street->toPlainText().trimmed());
    assign(e, 9, r.postcode->text().trimmed());
    // data1 is derived last, after the parts above have been written into e. formatAddress
    // therefore sees the edited parts, not the loaded ones.
    assign(e, 1, formatAddress(e));
}
