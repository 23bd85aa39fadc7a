#pragma once

#include "store/contact.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QCompleter;
class QDateTimeEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStandardItemModel;
class QToolButton;

// A label table as a list model: one item per entry in ascending code order, the text as display
// and the code as user data. Label combo boxes of one section share it.
QStandardItemModel *newLabelModel(const QMap<int, QString> &labels, QObject *parent);
// The inline, case-sensitive completion of label combo boxes over `labels`; the combo boxes of one
// model share it.
QCompleter *newLabelCompleter(QStandardItemModel *labels, QObject *parent);
// Makes `combo` an editable label combo box over `labels` (a model of newLabelModel) completing
// with `completer`, and shows the row's label: the custom label as the edit text (on the item
// "Other") when it is not empty, else the item of `code` (the first item when the table has no
// such code).
void setLabelCombo(QComboBox *combo, QStandardItemModel *labels, QCompleter *completer, int code,
                   const QString &custom);
// Reads a label combo box back: the code of the item whose text equals the edit text exactly
// (case-sensitive) and an empty custom label; else code 0 and the edit text as custom label.
void readLabelCombo(const QComboBox *combo, int &code, QString &custom);

// One repeatable section of the contact editor: a caption with an add button, then one row per
// entity of a kind, each with a remove button at its right. Every row keeps the entity it was
// loaded from, so its `_id`, `src_id` and the columns the row does not edit survive an edit.
//
// Child names: the caption "lbCaption", the add button "btnAdd", per row "btnRemove" and the
// row's own widgets as the section class names them.
class EntitiesEditor : public QWidget
{
    Q_OBJECT

public:
    // A data row: the entity it was loaded from and the widgets it placed into the grid. Each
    // section class extends it with its own widgets.
    struct Row
    {
        virtual ~Row();
        Entity loaded;
        QList<QWidget *> widgets;
        QToolButton *removeButton = nullptr;
    };

    ~EntitiesEditor() override;

    // The grid's measures, shared with the editor's single fields so that all fields align: the
    // label boxes' width, the spacing between columns, and the add and remove buttons' column
    // with its spacing.
    static constexpr int LabelWidth = 100;
    static constexpr int NarrowLabelWidth = 60;
    static constexpr int ColumnSpacing = 6;
    static constexpr int ButtonSize = 16;
    static constexpr int ButtonColumnWidth = ButtonSize + ColumnSpacing;

    // One row per entity, in list order, after the rows already there.
    void addEntities(const QList<Entity> &list);
    // One entity per row in row order, also for rows left empty.
    QList<Entity> entities() const;
    int rowCount() const { return static_cast<int>(m_rows.size()); }

public slots:
    // Appends an empty row: `_id` 0, no source id, the section's default code.
    void add();
    // Removes the row whose remove button sent the signal.
    void remove();

protected:
    // A wheel over a label box or a date that has no focus scrolls the form instead of changing
    // the value under the pointer.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Lets the wheel pass over `widget` while it has no focus (see eventFilter).
    void guardWheel(QWidget *widget);

    // `buttonColumn`: the grid column of the add and remove buttons (the caption spans the
    // columns before it); `rowSpan`: the grid rows one data row takes.
    EntitiesEditor(const QString &objectName, const QString &caption, int defaultCode,
                   int buttonColumn, int rowSpan, QWidget *parent);

    // Builds the widgets of a row for `e` into the grid from `gridRow` on, adding each to the
    // row's widgets, and returns the row; the base adds the remove button.
    virtual std::unique_ptr<Row> buildRow(const Entity &e, int gridRow) = 0;
    // Writes the row's values over `e`, a copy of the entity the row was loaded from.
    virtual void readRow(const Row &row, Entity &e) const = 0;
    // Places `widget` into the grid and records it as one of the row's widgets.
    void place(Row &row, QWidget *widget, int gridRow, int column, int rowSpan = 1,
               int columnSpan = 1);
    QLineEdit *newLineEdit(const QString &objectName, const QString &placeholder,
                           const QString &text);
    // A label combo box over the section's shared model of `labels`.
    QComboBox *newLabelCombo(const QString &objectName, const QMap<int, QString> &labels, int code,
                             const QString &custom, int width);

    QGridLayout *m_grid;

private:
    void appendRow(const Entity &e);

    // The label models of the section's combo boxes and their completion, by table: one for all
    // rows, as a model and a completer per combo box is what costs most when a contact loads.
    struct LabelModel
    {
        QStandardItemModel *model = nullptr;
        QCompleter *completer = nullptr;
    };
    QHash<const QMap<int, QString> *, LabelModel> m_labelModels;
    int m_defaultCode;
    int m_buttonColumn;
    int m_rowSpan;
    int m_nextGridRow = 1;
    std::vector<std::unique_ptr<Row>> m_rows;
};

// Label and text: phones, e-mail addresses, related names, web addresses. The row writes its
// label to data2 / data3 and its text to data1.
class GenericEntitiesEditor : public EntitiesEditor
{
    Q_OBJECT

public:
    GenericEntitiesEditor(const QString &objectName, const QString &caption,
                          const QString &placeholder, const QMap<int, QString> &labels,
                          int defaultCode, QWidget *parent = nullptr);

protected:
    std::unique_ptr<Row> buildRow(const Entity &e, int gridRow) override;
    void readRow(const Row &row, Entity &e) const override;

private:
    QString m_placeholder;
    const QMap<int, QString> &m_labels;
};

// Label and date: the events. data1 is the date as stored text (in UTC, see storedDateText).
class DateEntitiesEditor : public EntitiesEditor
{
    Q_OBJECT

public:
    DateEntitiesEditor(const QString &objectName, const QString &caption, int defaultCode,
                       QWidget *parent = nullptr);

protected:
    std::unique_ptr<Row> buildRow(const Entity &e, int gridRow) override;
    void readRow(const Row &row, Entity &e) const override;
};

// Type, service and account: the instant-messaging accounts. Type to data2 / data3, service to
// data5 / data6, account to data1.
class IMEntitiesEditor : public EntitiesEditor
{
    Q_OBJECT

public:
    IMEntitiesEditor(const QString &objectName, const QString &caption, QWidget *parent = nullptr);

protected:
    std::unique_ptr<Row> buildRow(const Entity &e, int gridRow) override;
    void readRow(const Row &row, Entity &e) const override;
};

// Type and the parts of a postal address over four grid rows and a gap. data1 becomes the address
// text formatAddress() makes of the parts; data11 (country code) is not edited.
class AddrEntitiesEditor : public EntitiesEditor
{
    Q_OBJECT

public:
    AddrEntitiesEditor(const QString &objectName, const QString &caption,
                       QWidget *parent = nullptr);

protected:
    std::unique_ptr<Row> buildRow(const Entity &e, int gridRow) override;
    void readRow(const Row &row, Entity &e) const override;
};
