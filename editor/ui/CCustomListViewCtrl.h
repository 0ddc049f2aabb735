#pragma once
// The service area list: a report list with full-row selection and grid
// lines whose rows carry the service area id, and whose cells are edited in
// place. An edit asks the list's parent first (begin-label-edit: it may
// refuse, or choose a drop-down list instead of the text editor) and hands
// it the result (end-label-edit: it may refuse, and the cell keeps its old
// text). Enter keeps the text, Escape discards it, Tab and Shift+Tab keep it
// and go on to the next or previous cell the parent accepts; leaving the
// editor keeps the text.

#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QTableWidget>
#include <cstdint>
#include <optional>

class CCustomListViewCtrl : public QTableWidget {
  Q_OBJECT

 public:
  static constexpr int controlId = 350;

  // The begin-label-edit notification: the cell and its text; the parent
  // fills choices to have a drop-down list edit it.
  struct LabelEdit {
    int row;
    int column;
    QString text;
    QStringList choices;
  };

  // The parent's side of the notifications.
  class Parent {
   public:
    // False refuses the edit: no editor opens.
    virtual bool beginLabelEdit(LabelEdit& edit) = 0;
    // text is none when the edit was discarded. False refuses the result.
    virtual bool endLabelEdit(int row, int column, const std::optional<QString>& text) = 0;
    // What the cell shows after an accepted edit: the text as typed, unless
    // the parent shows the value in a form of its own.
    virtual QString acceptedText(int, int, const QString& typed) { return typed; }

   protected:
    ~Parent() = default;
  };

  class CEditor {
   public:
    virtual ~CEditor() = default;
    virtual QWidget* widget() = 0;
    virtual QString text() const = 0;
    // Shows the editor over the cell with the edit's text.
    virtual void open(const LabelEdit& edit, const QRect& cell) = 0;
  };

  // An edit line, opened with all of its text selected.
  class CTextEditor final : public CEditor {
   public:
    explicit CTextEditor(QWidget* parent);
    QLineEdit* widget() override { return m_edit; }
    QString text() const override { return m_edit->text(); }
    void open(const LabelEdit& edit, const QRect& cell) override;

   private:
    QLineEdit* m_edit;
  };

  // A drop-down list, opened on the entry equal to the text with its list
  // shown.
  class CComboEditor final : public CEditor {
   public:
    explicit CComboEditor(QWidget* parent);
    QComboBox* widget() override { return m_combo; }
    QString text() const override { return m_combo->currentText(); }
    void open(const LabelEdit& edit, const QRect& cell) override;

   private:
    QComboBox* m_combo;
  };

  CCustomListViewCtrl(Parent& parent, QWidget* widgetParent);

  // Rows: the id each carries, and appending one with its column texts.
  std::int64_t rowId(int row) const;
  void appendRow(std::int64_t id, const QStringList& texts);
  // The selected rows, top to bottom.
  QList<int> selectedRowNumbers() const;

  // Starts editing the cell; false when the parent refuses.
  bool editLabel(int row, int column);
  // Ends the open edit, keeping or discarding the text; false when the
  // parent refused the text (or no edit was open).
  bool endEdit(bool keep);
  bool isEditing() const { return m_active != nullptr; }
  // The cell being edited.
  int editRow() const { return isEditing() ? m_row : -1; }
  int editColumn() const { return isEditing() ? m_column : -1; }
  CTextEditor& textEditor() { return m_textEditor; }
  CComboEditor& comboEditor() { return m_comboEditor; }

  // Keys that run the window's commands: the list leaves them alone, so that
  // a command's key never also acts on the rows (Ctrl+A selecting them all).
  void setCommandKeys(QList<QKeySequence> keys) { m_commandKeys = std::move(keys); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool editorKey(QKeyEvent* key);
  void editorLostFocus(QFocusEvent* focus);
  // Ends the edit keeping the text and edits the next (or previous) cell
  // whose edit the parent accepts.
  void moveEdit(bool forward);
  // The drop-down list takes the entry highlighted in its open list.
  void takeHighlightedEntry();

  Parent& m_parent;
  CTextEditor m_textEditor;
  CComboEditor m_comboEditor;
  CEditor* m_active = nullptr;
  QList<QKeySequence> m_commandKeys;
  int m_row = -1;
  int m_column = -1;
};
