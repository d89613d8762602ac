/*
 * Drives the form designer as a user would, with mouse, keys and combo choices, and checks the
 * resulting form, selection, list and painted canvas. The first tests call the geometry and label
 * functions directly from data tables, without a window. The later ones call open(), which builds
 * a ScriptedDesktop and a FormDesigner on it, then turn paper millimetres into canvas pixels with
 * pixel() and send events there. Questions, errors and file choices go through the scripted
 * desktop, so a test sets its answers or paths before the action that needs them. After each test
 * or data row, cleanup() closes the window and checks that the script was used up.
 */
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "printing/form.h"
#include "printing/form_edit.h"
#include "printing/ui/designer_canvas.h"
#include "printing/ui/form_designer.h"
#include "support/scripted_desktop.h"
#include "support/window_fixture.h"

using namespace fumidori;
using namespace fumidori::test;

// Both types serve as data columns, so addColumn and QFETCH need them as metatypes. The macro has
// to stand at global scope, hence the full names ahead of the unnamed namespace.
Q_DECLARE_METATYPE(fumidori::BoxHandle)
Q_DECLARE_METATYPE(fumidori::FormField)

namespace {

// Millimetres, width first. The geometry tests pass it as the paper limit, so 210 and 297 are the
// furthest right and bottom edges in their expected boxes.
const QSizeF A4(210, 297);

// Fields not set here keep their defaults, so two calls with the same arguments compare equal.
FormField remark(const QString& subject, const QString& term, const QRectF& box) {
  FormField field;
  field.content = FieldContent::Remark;
  field.subject = subject;
  field.term = term;
  field.box_mm = box;
  return field;
}

// Two fields, the second overlapping the first's lower right.
PrintForm two_fields() {
  // Builds a fresh form on each call, so a test can edit one through the designer and compare it
  // with an untouched one. The boxes share x 60 to 80 and y 25 to 30; the second is later in the
  // list and therefore lies on top there.
  PrintForm form;
  form.name = QStringLiteral("テスト様式");
  FormField name;
  name.content = FieldContent::StudentName;
  name.box_mm = QRectF(20, 20, 60, 10);
  form.fields = {name,
                 remark(QStringLiteral("国語"), QStringLiteral("1学期"), QRectF(60, 25, 80, 40))};
  return form;
}

}  // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. The two pointers are empty until a test calls open(), and empty again after
// cleanup().
class TestFormDesigner : public QObject {
  Q_OBJECT

  std::unique_ptr<ScriptedDesktop> desktop;
  // Declared after the desktop so that it is destroyed first: it was built on a reference to that
  // desktop.
  std::unique_ptr<FormDesigner> designer;

  // Call it at most once in a test: the first assignment would destroy the desktop that an earlier
  // designer still refers to. A window that never appears ends the run through qFatal, since
  // QVERIFY returns without a value and cannot be used in a function that returns a pointer.
  FormDesigner* open(const PrintForm& form) {
    desktop = std::make_unique<ScriptedDesktop>();
    designer = std::make_unique<FormDesigner>(*desktop, form);
    designer->show();
    if (!QTest::qWaitForWindowExposed(designer.get())) qFatal("the designer was never shown");
    return designer.get();
  }
  // Looked up again on each call, so open() has to come first.
  DesignerCanvas* canvas() { return child<DesignerCanvas>(designer.get()); }

  // The canvas pixel of a point on the paper, worked out from the zoom and the screen's DPI.
  QPoint pixel(double x_mm, double y_mm) {
    // An inch is 25.4 mm, so at 100 % and 96 DPI a millimetre is about 3.78 pixels. A point 30 mm
    // from the paper's edge is then 113.4 pixels, rounded to 113 past the margin.
    const double per_mm = canvas()->zoom() * canvas()->logicalDpiX() / 25.4;
    return QPoint(int(std::lround(DesignerCanvas::MARGIN_PX + x_mm * per_mm)),
                  int(std::lround(DesignerCanvas::MARGIN_PX + y_mm * per_mm)));
  }
  // Where a pixel lies on the paper, on the grid.
  double grid_mm(int pixels) {
    // The inverse of pixel(), for one axis. With the same 3.78 pixels per millimetre, 113 pixels
    // past the margin is 29.9 mm, which snaps to 30. Tests use it to expect what the rounded pixel
    // means, not the millimetres first asked for.
    const double per_mm = canvas()->zoom() * canvas()->logicalDpiX() / 25.4;
    return snap_mm((pixels - DesignerCanvas::MARGIN_PX) / per_mm);
  }

  // The stop half way gives the canvas two moves in one drag. The result must depend on the end
  // point alone, and both moves must count as one change for undo.
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(canvas(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas(), (from + to) / 2);
    QTest::mouseMove(canvas(), to);
    QTest::mouseRelease(canvas(), Qt::LeftButton, Qt::NoModifier, to);
  }

  // Sends the key to the canvas itself. The default is no modifier, which for an arrow means a
  // step of half a millimetre; with Shift the step is 5 mm.
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(canvas(), Qt::Key(key), modifiers);
  }

  // Returns a copy of the box as the form holds it now, so a value kept from before an undo can be
  // compared afterwards. The index must be that of an existing field.
  QRectF box(int index) { return designer->form().fields[index].box_mm; }

 private slots:
  // Runs after each test function and each data row. The geometry and label tests never open a
  // designer, hence the check for one.
  void cleanup() {
    if (designer) {
      // Nothing left unsaved, so closing asks nothing.
      designer->mark_saved();
      // Closing comes before the check, so a question asked unexpectedly while closing would also
      // be noticed as left over.
      designer->close();
      QVERIFY2(desktop->unconsumed().isEmpty(), qPrintable(desktop->unconsumed()));
    }
    // The designer goes before the desktop it was built on.
    designer.reset();
    desktop.reset();
  }

  // The corners may come in either order, and the result is a box with positive size, on the
  // half-millimetre grid, within the paper and at least 2 mm each way.
  void box_between_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRectF>("box");
    QTest::newRow("down right") << QPointF(10, 20) << QPointF(70, 45) << QRectF(10, 20, 60, 25);
    QTest::newRow("up left, same box")
        << QPointF(70, 45) << QPointF(10, 20) << QRectF(10, 20, 60, 25);
    // Each corner is snapped by itself and the size follows: 20.3 becomes 20.5 and 30.76 becomes
    // 31, so the height is 10.5. Snapping the size of 10.46 alone would not show where the edges
    // end up.
    QTest::newRow("snapped to half millimetres")
        << QPointF(10.2, 20.3) << QPointF(40.74, 30.76) << QRectF(10, 20.5, 30.5, 10.5);
    QTest::newRow("clamped to the paper")
        << QPointF(-5, -8) << QPointF(250, 400) << QRectF(0, 0, 210, 297);
    // 50.2 snaps back to 50, leaving a box without size, which then grows right and down from the
    // start point.
    QTest::newRow("a click grows to the smallest box")
        << QPointF(50, 50) << QPointF(50.2, 50) << QRectF(50, 50, 2, 2);
    // The height is only 0.5, so it is raised to 2. The start at 50 stays fixed and the top goes
    // to 48, because the drag went up.
    QTest::newRow("a thin upward drag grows upward")
        << QPointF(50, 50) << QPointF(80, 49.5) << QRectF(50, 48, 30, 2);
    // Growing right and down from (210, 297) would leave the paper, so here the box is placed 2 mm
    // inside both edges.
    QTest::newRow("the smallest box at the corner stays on the paper")
        << QPointF(210, 297) << QPointF(210, 297) << QRectF(208, 295, 2, 2);
  }
  // The slot has the same name as the function under test and hides it inside the class, so the
  // call needs its namespace. The same holds for the other geometry and label tests below.
  void box_between() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QRectF, box);
    QCOMPARE(fumidori::box_between(from, to, A4), box);
  }

  // Moving never changes the size: a box that would leave the paper stops at the edge instead of
  // being cut.
  void box_moved_data() {
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QPointF>("step");
    QTest::addColumn<QRectF>("moved");
    QTest::newRow("half a millimetre right")
        << QRectF(10, 10, 20, 5) << QPointF(0.5, 0) << QRectF(10.5, 10, 20, 5);
    QTest::newRow("five up") << QRectF(10, 10, 20, 5) << QPointF(0, -5) << QRectF(10, 5, 20, 5);
    QTest::newRow("stops at the left edge")
        << QRectF(1, 10, 20, 5) << QPointF(-5, 0) << QRectF(0, 10, 20, 5);
    // The furthest left edge is 210 - 20 = 190 and the furthest top is 297 - 10 = 287, so a step
    // of 50 each way stops there.
    QTest::newRow("stops at the bottom right")
        << QRectF(180, 280, 20, 10) << QPointF(50, 50) << QRectF(190, 287, 20, 10);
    // The new position is snapped, not cut down: 10 + 3.3 = 13.3 goes to 13.5 and 10 + 1.8 = 11.8
    // goes to 12.
    QTest::newRow("a dragged offset lands on the grid")
        << QRectF(10, 10, 20, 5) << QPointF(3.3, 1.8) << QRectF(13.5, 12, 20, 5);
  }
  void box_moved() {
    QFETCH(QRectF, box);
    QFETCH(QPointF, step);
    QFETCH(QRectF, moved);
    QCOMPARE(fumidori::box_moved(box, step, A4), moved);
  }

  // A handle moves only the edges it sits on; the opposite edges stay where they were. The
  // starting box runs from 20 to 60 across and from 20 to 40 down.
  void box_resized_data() {
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<BoxHandle>("handle");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRectF>("resized");
    const QRectF box(20, 20, 40, 20);
    QTest::newRow("bottom right corner")
        << box << BoxHandle::BottomRight << QPointF(70, 50) << QRectF(20, 20, 50, 30);
    // 10.2 and 15.1 snap to 10 and 15. Right stays 60 and bottom stays 40, which gives a size of
    // 50 by 25.
    QTest::newRow("top left corner")
        << box << BoxHandle::TopLeft << QPointF(10.2, 15.1) << QRectF(10, 15, 50, 25);
    QTest::newRow("right edge keeps the height")
        << box << BoxHandle::Right << QPointF(90, 99) << QRectF(20, 20, 70, 20);
    QTest::newRow("top edge keeps the width")
        << box << BoxHandle::Top << QPointF(0, 30) << QRectF(20, 30, 40, 10);
    // The left edge is pulled to 100, past the right edge at 60. It stops at 58, which keeps the
    // smallest width of 2 and does not swap the edges.
    QTest::newRow("never inside out")
        << box << BoxHandle::Left << QPointF(100, 30) << QRectF(58, 20, 2, 20);
    // Right and bottom stop at 210 and 297, so the size is 190 by 277 and the top-left corner does
    // not give way.
    QTest::newRow("kept on the paper")
        << box << BoxHandle::BottomRight << QPointF(500, 500) << QRectF(20, 20, 190, 277);
  }
  void box_resized() {
    QFETCH(QRectF, box);
    QFETCH(BoxHandle, handle);
    QFETCH(QPointF, to);
    QFETCH(QRectF, resized);
    QCOMPARE(fumidori::box_resized(box, handle, to, A4), resized);
  }

  // The box spans 20 to 60 by 20 to 40 and the reach is 1 mm. The point (60.8, 40.5) is about 0.94
  // mm from the corner and hits it; (62, 42) is 2 mm off on both axes and does not.
  void handle_at_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<BoxHandle>("handle");
    QTest::newRow("near the bottom right") << QPointF(60.8, 40.5) << BoxHandle::BottomRight;
    QTest::newRow("middle of the top") << QPointF(40, 19.5) << BoxHandle::Top;
    QTest::newRow("middle of the left") << QPointF(20, 30) << BoxHandle::Left;
    QTest::newRow("inside, away from handles") << QPointF(30, 25) << BoxHandle::None;
    QTest::newRow("out of reach") << QPointF(62, 42) << BoxHandle::None;
  }
  void handle_at() {
    QFETCH(QPointF, point);
    QFETCH(BoxHandle, handle);
    QCOMPARE(fumidori::handle_at(QRectF(20, 20, 40, 20), point, 1.0), handle);
  }

  // Indexes follow the order of the form's fields, and the later field wins where boxes overlap.
  // Edges count as inside: (140, 65) is exactly the second box's bottom-right corner. Where no
  // field lies the answer is -1, the same value the designer uses for no selection.
  void field_at_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("index");
    QTest::newRow("only the first") << QPointF(25, 25) << 0;
    QTest::newRow("where both lie, the top-most") << QPointF(70, 28) << 1;
    QTest::newRow("on an edge") << QPointF(140, 65) << 1;
    QTest::newRow("empty paper") << QPointF(5, 5) << -1;
  }
  void field_at() {
    QFETCH(QPointF, point);
    QFETCH(int, index);
    QCOMPARE(fumidori::field_at(two_fields().fields, point), index);
  }

  // These labels are also what the field list and the canvas's accessible description show, so a
  // change in wording reaches the window tests too.
  void field_label_data() {
    QTest::addColumn<FormField>("field");
    QTest::addColumn<QString>("label");
    FormField name;
    name.content = FieldContent::StudentName;
    QTest::newRow("name") << name << QStringLiteral("氏名");
    FormField number;
    number.content = FieldContent::AttendanceNumber;
    QTest::newRow("number") << number << QStringLiteral("出席番号");
    QTest::newRow("remark") << remark(QStringLiteral("国語"), QStringLiteral("1学期"), {})
                            << QStringLiteral("国語・1学期");
    QTest::newRow("general remark")
        << remark(QStringLiteral("総合所見"), QStringLiteral("2学期"), {})
        << QStringLiteral("総合所見・2学期");
    FormField record;
    record.content = FieldContent::RecordText;
    record.record_field = QStringLiteral("総合所見");
    QTest::newRow("record") << record << QStringLiteral("要録: 総合所見");
    FormField fixed;
    fixed.content = FieldContent::FixedText;
    fixed.text = QStringLiteral("学校長");
    QTest::newRow("fixed") << fixed << QStringLiteral("固定: 学校長");
    // The line break becomes a space, and the text is cut after 16 characters, counting that
    // space, with an ellipsis added.
    fixed.text = QStringLiteral("保護者の方へ\nご家庭でも励ましの言葉をかけてください");
    QTest::newRow("long fixed text, shortened on one line")
        << fixed << QStringLiteral("固定: 保護者の方へ ご家庭でも励ましの…");
  }
  void field_label() {
    QFETCH(FormField, field);
    QFETCH(QString, label);
    QCOMPARE(fumidori::field_label(field), label);
  }

  // Press, drag and release on empty paper: a new field of the chosen kind, its box in mm at the
  // zoom, selected and listed.
  void draw_field_data() {
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("label");
    QTest::newRow("remark at 100 %")
        << QStringLiteral("100 %") << QStringLiteral("所見") << QStringLiteral("算数・2学期");
    QTest::newRow("remark at 75 %")
        << QStringLiteral("75 %") << QStringLiteral("所見") << QStringLiteral("算数・2学期");
    QTest::newRow("name at 200 %")
        << QStringLiteral("200 %") << QStringLiteral("氏名") << QStringLiteral("氏名");
    QTest::newRow("remark at 50 %")
        << QStringLiteral("50 %") << QStringLiteral("所見") << QStringLiteral("算数・2学期");
  }
  // The subject and term are chosen in the name row as well, where the label must leave them out.
  void draw_field() {
    QFETCH(QString, zoom);
    QFETCH(QString, content);
    QFETCH(QString, label);
    open(PrintForm{});
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_form_zoom"), zoom);
    // Drops the space and the percent sign, so "75 %" gives 75 and a zoom of 0.75.
    QCOMPARE(canvas()->zoom(), zoom.chopped(2).toDouble() / 100);
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_new_field_content"), content);
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_new_field_subject"),
                           QStringLiteral("算数"));
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_new_field_term"),
                           QStringLiteral("2学期"));
    const QPoint from = pixel(30, 40);
    const QPoint to = pixel(55, 48);
    drag(from, to);

    QCOMPARE(designer->form().fields.size(), 1);
    const QRectF drawn = box(0);
    // Worked out from the rounded pixels, since the canvas sees only those and a pixel at a low
    // zoom can be wider than the grid step.
    const QRectF expected(QPointF(grid_mm(from.x()), grid_mm(from.y())),
                          QPointF(grid_mm(to.x()), grid_mm(to.y())));
    QCOMPARE(drawn, expected);
    // Whatever the zoom, the box lies within a pixel of where the mouse went.
    QVERIFY2(std::abs(drawn.left() - 30) <= 0.5 && std::abs(drawn.right() - 55) <= 0.5 &&
                 std::abs(drawn.top() - 40) <= 0.5 && std::abs(drawn.bottom() - 48) <= 0.5,
             qPrintable(QStringLiteral("%1 %2 %3 %4")
                            .arg(drawn.x())
                            .arg(drawn.y())
                            .arg(drawn.width())
                            .arg(drawn.height())));
    // The label shows that the new field took its content, subject and term from the combos for
    // new fields.
    QCOMPARE(fumidori::field_label(designer->form().fields[0]), label);
    QCOMPARE(designer->selected_field(), 0);
    QVERIFY(designer->changed());
    auto* list = child<QListWidget>(designer.get(), "list_form_fields");
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), label);
    QCOMPARE(list->currentRow(), 0);
    // The description follows the selection, so a screen reader can tell which field was just
    // drawn.
    QCOMPARE(canvas()->accessibleDescription(), label);

    // One undo takes the drawn field away, one redo brings it back.
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QVERIFY(designer->form().fields.isEmpty());
    QCOMPARE(list->count(), 0);
    // The form equals the one that was opened again, and that counts as unchanged even though a
    // redo is waiting.
    QVERIFY(!designer->changed());
    child<QPushButton>(designer.get(), "btn_form_redo")->click();
    QCOMPARE(designer->form().fields.size(), 1);
    QCOMPARE(box(0), drawn);
  }

  // A click on empty paper draws nothing and clears the selection.
  void click_draws_nothing() {
    // The point (150, 200) is clear of both boxes, which end at 140 across and 65 down.
    // box_between() would make a 2 mm box of a click, so the canvas has to tell a click from a
    // drag before it adds a field.
    open(two_fields());
    designer->select_field(1);
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, pixel(150, 200));
    QCOMPARE(designer->form(), two_fields());
    QCOMPARE(designer->selected_field(), -1);
    QVERIFY(!designer->changed());
  }

  // Arrow steps go through the same undo history as the mouse and the settings. The canvas handles
  // them for the selected field only.
  void move_by_keys_and_undo() {
    open(two_fields());
    auto* list = child<QListWidget>(designer.get(), "list_form_fields");
    list->setCurrentRow(1);
    QCOMPARE(designer->selected_field(), 1);
    canvas()->setFocus();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Left, Qt::ShiftModifier);
    // Two steps right take x from 60 to 61, Shift and Down takes y from 25 to 30, and Shift and
    // Left takes x back by 5 to 56.
    QCOMPARE(box(1), QRectF(56, 30, 80, 40));
    QCOMPARE(box(0), two_fields().fields[0].box_mm);
    // The steps of one field merge: one undo puts it back, one redo moves it again.
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(box(1), QRectF(60, 25, 80, 40));
    QVERIFY(!designer->changed());
    // Nothing is left to undo, which shows that the four key presses made one entry.
    QVERIFY(!child<QPushButton>(designer.get(), "btn_form_undo")->isEnabled());
    child<QPushButton>(designer.get(), "btn_form_redo")->click();
    QCOMPARE(box(1), QRectF(56, 30, 80, 40));

    // Another field's steps are a change of their own.
    designer->select_field(0);
    // Were this step merged with the earlier ones, the undo below would also move the second box
    // back to (60, 25).
    key(Qt::Key_Up);
    QCOMPARE(box(0), QRectF(20, 19.5, 60, 10));
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(box(0), QRectF(20, 20, 60, 10));
    QCOMPARE(box(1), QRectF(56, 30, 80, 40));
    // With no field chosen, the arrows move nothing.
    designer->select_field(-1);
    key(Qt::Key_Right);
    QCOMPARE(box(1), QRectF(56, 30, 80, 40));
  }

  // Tries both ways to redo, Ctrl+Y and Ctrl+Shift+Z, each after an undo.
  void keyboard_shortcuts_undo_and_redo() {
    open(two_fields());
    designer->activateWindow();
    // Qt triggers shortcuts only in the active window, so the keys below would do nothing before
    // this.
    QVERIFY(QTest::qWaitForWindowActive(designer.get()));
    designer->select_field(0);
    canvas()->setFocus();
    key(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(box(0).y(), 25.0);
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box(0).y(), 20.0);
    key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(box(0).y(), 25.0);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(box(0).y(), 25.0);
  }

  // Deleting clears the selection, as the old index would now mean the next field. Undo puts the
  // field back at its former place in the list, which decides what lies on top, and selects it
  // again.
  void delete_key_removes_and_undo_restores() {
    open(two_fields());
    designer->select_field(0);
    canvas()->setFocus();
    key(Qt::Key_Delete);
    QCOMPARE(designer->form().fields.size(), 1);
    QCOMPARE(designer->form().fields[0], two_fields().fields[1]);
    QCOMPARE(designer->selected_field(), -1);
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form(), two_fields());
    QCOMPARE(designer->selected_field(), 0);
  }

  void move_and_resize_with_the_mouse() {
    // At 200 % and 96 DPI a millimetre is about 7.6 pixels, so rounding to a pixel stays far below
    // half a grid step and the boxes can be compared exactly.
    open(two_fields());
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_form_zoom"),
                           QStringLiteral("200 %"));
    // Dragging inside the name field moves it by the drag, on the grid.
    drag(pixel(30, 25), pixel(40, 35));
    QCOMPARE(designer->selected_field(), 0);
    QCOMPARE(box(0), QRectF(30, 30, 60, 10));
    // Its bottom-right handle resizes it; the top-left corner stays.
    drag(pixel(90, 40), pixel(100, 45));
    QCOMPARE(box(0), QRectF(30, 30, 70, 15));
    // Its top edge's handle moves only the top.
    drag(pixel(65, 30), pixel(10, 20));
    QCOMPARE(box(0), QRectF(30, 20, 70, 25));
    // Each drag is its own entry, though all three changed the same field, so three undos lead
    // back through the sizes one by one.
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(box(0), QRectF(30, 30, 70, 15));
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(box(0), QRectF(30, 30, 60, 10));
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form(), two_fields());
  }

  // Makes four changes to one field, then takes them back in reverse order: x, subject, width and
  // alignment. After each undo the control has to show the restored value as well.
  void settings_change_and_undo() {
    open(two_fields());
    designer->select_field(1);
    auto* align = child<QComboBox>(designer.get(), "combo_field_align");
    QVERIFY(align->isVisibleTo(designer.get()));
    QCOMPARE(align->currentText(), QStringLiteral("左"));
    fumidori::test::choose(align, QStringLiteral("均等割付"));
    QCOMPARE(designer->form().fields[1].align, Align::Distributed);
    auto* width = child<QDoubleSpinBox>(designer.get(), "spin_field_width");
    QCOMPARE(width->value(), 80.0);
    // Each key press raises the width by 0.5, from 80 to 81.
    QTest::keyClick(width, Qt::Key_Up);
    QTest::keyClick(width, Qt::Key_Up);
    QCOMPARE(box(1), QRectF(60, 25, 81, 40));
    auto* subject = child<QComboBox>(designer.get(), "combo_field_subject");
    fumidori::test::choose(subject, QStringLiteral("理科"));
    QCOMPARE(child<QListWidget>(designer.get(), "list_form_fields")->item(1)->text(),
             QStringLiteral("理科・1学期"));
    QCOMPARE(canvas()->accessibleDescription(), QStringLiteral("理科・1学期"));

    // A box pushed off the paper stops at its edge, and the spin box shows where.
    auto* x = child<QDoubleSpinBox>(designer.get(), "spin_field_x");
    // The field is 81 wide by now, so x can be at most 210 - 81 = 129. The clamped value has to be
    // written back to the spin box, or it would go on showing 200.
    x->setValue(200);
    QCOMPARE(box(1).x(), 129.0);
    QCOMPARE(x->value(), 129.0);
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(box(1).x(), 60.0);
    QCOMPARE(x->value(), 60.0);

    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form().fields[1].subject, QStringLiteral("国語"));
    QCOMPARE(subject->currentText(), QStringLiteral("国語"));
    // The two steps of the width are one change.
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(box(1).width(), 80.0);
    QCOMPARE(width->value(), 80.0);
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form(), two_fields());
    QCOMPARE(align->currentText(), QStringLiteral("左"));
    QVERIFY(!designer->changed());
  }

  // The default font shows as BIZ UDMincho and is kept unnamed; the Gothic is there to choose.
  void font_choice() {
    open(two_fields());
    designer->select_field(0);
    auto* font = child<QFontComboBox>(designer.get(), "combo_field_font");
    QCOMPARE(font->currentFont().family(), FORM_DEFAULT_FONT);
    // Both lookups by name need the fonts to be available in the combo; findText gives -1 for one
    // that is missing.
    const int gothic = font->findText(FORM_GOTHIC_FONT);
    QVERIFY(gothic >= 0);
    fumidori::test::choose(font, gothic);
    QCOMPARE(designer->form().fields[0].font_family, FORM_GOTHIC_FONT);
    // The other field still has an empty family, which is how the default font is stored.
    QCOMPARE(designer->form().fields[1].font_family, QString());
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form(), two_fields());
    QCOMPARE(font->currentFont().family(), FORM_DEFAULT_FONT);
    child<QPushButton>(designer.get(), "btn_form_redo")->click();
    QCOMPARE(font->currentFont().family(), FORM_GOTHIC_FONT);
    // Back to the default in the same setting: the two choices cancel out.
    fumidori::test::choose(font, font->findText(FORM_DEFAULT_FONT));
    QCOMPARE(designer->form(), two_fields());
    QVERIFY(!designer->changed());
  }

  // What a field holds decides which settings show; a name field has no subject or frame.
  void settings_follow_the_content() {
    open(two_fields());
    designer->select_field(0);
    QVERIFY(!child<QComboBox>(designer.get(), "combo_field_subject")->isVisibleTo(designer.get()));
    QVERIFY(!child<QWidget>(designer.get(), "spin_field_frame_chars")->isVisibleTo(designer.get()));
    auto* content = child<QComboBox>(designer.get(), "combo_field_content");
    fumidori::test::choose(content, QStringLiteral("固定の文字"));
    auto* text = child<QWidget>(designer.get(), "edit_field_text");
    QVERIFY(text->isVisibleTo(designer.get()));
    text->setFocus();
    // Enters the text as an input method does, in one committed piece without key presses, as is
    // usual for Japanese.
    commit_input_method(text, QStringLiteral("校長"));
    QCOMPARE(designer->form().fields[0].text, QStringLiteral("校長"));
    QCOMPARE(designer->form().fields[0].content, FieldContent::FixedText);
    QCOMPARE(child<QListWidget>(designer.get(), "list_form_fields")->item(0)->text(),
             QStringLiteral("固定: 校長"));
    designer->select_field(1);
    QVERIFY(child<QComboBox>(designer.get(), "combo_field_subject")->isVisibleTo(designer.get()));
    QVERIFY(!text->isVisibleTo(designer.get()));
  }

  // The designer, the list and the canvas each report the selection, so a change made in one has
  // to reach the other two. The test goes both ways: from clicks to the list, and from a list row
  // to the canvas.
  void list_and_canvas_follow_each_other() {
    open(two_fields());
    auto* list = child<QListWidget>(designer.get(), "list_form_fields");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("氏名"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("国語・1学期"));
    // A click where both boxes lie picks the top-most.
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, pixel(70, 28));
    QCOMPARE(designer->selected_field(), 1);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(canvas()->selected(), 1);
    // The point (25, 22) is left of the second box, so only the name field can be meant.
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::NoModifier, pixel(25, 22));
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(canvas()->accessibleDescription(), QStringLiteral("氏名"));
    list->setCurrentRow(1);
    QCOMPARE(canvas()->selected(), 1);
    QCOMPARE(canvas()->accessibleDescription(), QStringLiteral("国語・1学期"));
    QCOMPARE(child<QDoubleSpinBox>(designer.get(), "spin_field_x")->value(), 60.0);
    // Choosing is no change to save.
    QVERIFY(!designer->changed());
  }

  // The designer only emits the form; whoever receives the signal stores it and then calls
  // mark_saved(). Until then closing still asks, so a failed save does not lose the change without
  // a word.
  void save_emits_and_closing_asks_only_when_changed() {
    open(two_fields());
    // Has to exist before the save button is clicked, as a spy records only signals emitted after
    // it was made.
    QSignalSpy saved(designer.get(), &FormDesigner::saveRequested);
    // Unchanged: closes without a question.
    designer->reject();
    QVERIFY(!designer->isVisible());
    QVERIFY(desktop->boxes.empty());

    // Closing only hid the window; the designer and its form are still there and can be shown
    // again.
    designer->show();
    designer->select_field(0);
    canvas()->setFocus();
    key(Qt::Key_Right);
    QVERIFY(designer->changed());
    // Changed: the question comes; "no" keeps the designer and the change.
    desktop->answers = {false};
    child<QPushButton>(designer.get(), "btn_form_designer_close")->click();
    Box box = desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("question"));
    QCOMPARE(box.text, QStringLiteral("変更が保存されていません。保存せずに閉じますか？"));
    QVERIFY(designer->isVisible());
    QCOMPARE(designer->form().fields[0].box_mm.x(), 20.5);

    child<QPushButton>(designer.get(), "btn_form_save")->click();
    QCOMPARE(saved.size(), 1);
    PrintForm expected = two_fields();
    expected.fields[0].box_mm.moveLeft(20.5);
    // The signal carries the whole form, with the name field moved by one step from 20 to 20.5.
    QCOMPARE(saved[0][0].value<PrintForm>(), expected);
    // Still changed until the form is stored.
    QVERIFY(designer->changed());
    designer->mark_saved();
    QVERIFY(!designer->changed());
    designer->reject();
    QVERIFY(!designer->isVisible());
    QVERIFY(desktop->boxes.empty());

    // Changed again, and "yes" closes without saving.
    designer->show();
    canvas()->setFocus();
    key(Qt::Key_Right);
    desktop->answers = {true};
    designer->reject();
    QCOMPARE(desktop->take_box().kind, QStringLiteral("question"));
    QVERIFY(!designer->isVisible());
    // Still the one signal from the save button: answering yes to the question closes without
    // saving on the way.
    QCOMPARE(saved.size(), 1);
  }

  // A change of paper or orientation moves boxes that would lie outside, keeping their size. One
  // undo has to take back both the paper and the moved boxes.
  void paper_change_keeps_boxes_on_it() {
    PrintForm form = two_fields();
    form.fields[1].box_mm = QRectF(150, 280, 50, 15);
    open(form);
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_form_paper"),
                           QStringLiteral("B5"));
    QCOMPARE(designer->form().paper, PaperSize::B5);
    // B5 is 182 by 257 mm here, so a box of 50 by 15 can start at most at (132, 242).
    QCOMPARE(box(1), QRectF(132, 242, 50, 15));
    // The canvas has to be resized with the paper, not only repainted.
    QCOMPARE(canvas()->size(), canvas()->sizeHint());
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_form_orientation"),
                           QStringLiteral("横"));
    QCOMPARE(designer->form().orientation, Orientation::Landscape);
    // B5 on its side is 182 mm high, so the box has to move up again.
    QVERIFY(box(1).bottom() <= 182);
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form(), form);
  }

  void background_chosen_and_removed() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.png"));
    // Two pixels per millimetre of A4, so the picture has the paper's proportions.
    QImage image(420, 594, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QVERIFY(image.save(path, "PNG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    open(two_fields());
    desktop->paths = {path};
    child<QPushButton>(designer.get(), "btn_form_background")->click();
    // The form keeps the file's bytes exactly as read; the picture is not encoded again.
    QCOMPARE(designer->form().background, bytes);
    QCOMPARE(designer->form().fields, two_fields().fields);
    // The picture is drawn under the fields.
    const QImage shown = canvas()->grab().toImage();
    // Looks at a point outside both boxes, where only the background or the bare paper can show.
    QCOMPARE(shown.pixelColor(pixel(150, 200)), QColor(Qt::yellow));
    child<QPushButton>(designer.get(), "btn_form_remove_background")->click();
    QVERIFY(designer->form().background.isEmpty());
    QCOMPARE(canvas()->grab().toImage().pixelColor(pixel(150, 200)), QColor(Qt::white));
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form().background, bytes);
    child<QPushButton>(designer.get(), "btn_form_undo")->click();
    QCOMPARE(designer->form(), two_fields());
  }

  // Each row breaks one rule for background pictures and names part of the message that explains
  // it.
  void background_refused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("says");
    QTest::newRow("text named .png")
        << QStringLiteral("text.png") << QStringLiteral("PNG または JPEG の画像ではありません。");
    QTest::newRow("a BMP picture") << QStringLiteral("picture.bmp")
                                   << QStringLiteral("PNG または JPEG の画像ではありません。");
    QTest::newRow("over 100 million pixels")
        << QStringLiteral("huge.png") << QStringLiteral("画素が多すぎます");
    QTest::newRow("over 20 MB") << QStringLiteral("big.jpg")
                                << QStringLiteral("ファイルが大きすぎます（20 MB まで）。");
    QTest::newRow("a PNG cut short")
        << QStringLiteral("cut.png")
        << QStringLiteral("画像が壊れているため読み取れませんでした。");
  }
  // The branches write a file that fails just the rule meant, then the button is clicked with that
  // path as the scripted choice. A refusal must show one error naming the file and leave the form
  // as it was.
  void background_refused() {
    QFETCH(QString, file);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (file == QStringLiteral("text.png")) {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("not a picture\n");
    } else if (file == QStringLiteral("picture.bmp")) {
      QImage image(10, 10, QImage::Format_RGB32);
      image.fill(Qt::red);
      QVERIFY(image.save(path, "BMP"));
    } else if (file == QStringLiteral("huge.png")) {
      // Small on disk, but 10,001 × 10,001 pixels once decoded.
      QImage image(10001, 10001, QImage::Format_Mono);
      image.fill(0);
      QVERIFY(image.save(path, "PNG"));
      // Makes sure the file is under the size limit, so that only the number of pixels can be the
      // reason for the refusal.
      QVERIFY(QFileInfo(path).size() < 20 * 1024 * 1024);
    } else if (file == QStringLiteral("big.jpg")) {
      QFile out(path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      // One byte over the limit. The file holds no JPEG data at all, so the expected message
      // appears only if the size is checked before the format.
      QVERIFY(out.resize(20LL * 1024 * 1024 + 1));
    } else {
      QImage image(200, 200, QImage::Format_RGB32);
      // A varied pattern leaves enough compressed data that half the file ends inside the picture.
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) image.setPixel(x, y, qRgb(x, y, x ^ y));
      QVERIFY(image.save(path, "PNG"));
      QFile out(path);
      // ReadWrite keeps the content; WriteOnly alone would empty the file on opening. The half
      // that stays still begins as a PNG, so it passes the format check and fails only in
      // decoding.
      QVERIFY(out.open(QIODevice::ReadWrite));
      QVERIFY(out.resize(out.size() / 2));
    }
    PrintForm form = two_fields();
    open(form);
    desktop->paths = {path};
    child<QPushButton>(designer.get(), "btn_form_background")->click();
    const Box box = desktop->take_box();
    QCOMPARE(box.kind, QStringLiteral("error"));
    QVERIFY2(box.text.startsWith(QStringLiteral("この画像は背景にできません: ") + file),
             qPrintable(box.text));
    QVERIFY2(box.text.contains(says), qPrintable(box.text));
    QCOMPARE(designer->form(), form);
    QVERIFY(!designer->changed());
  }

  // Every control can be reached with Tab and has a name a screen reader says.
  void keyboard_reach_and_names() {
    open(two_fields());
    // A remark field brings up the subject, term and frame settings, so they are checked too.
    // Controls hidden for this content are skipped below.
    designer->select_field(1);
    const QList<QWidget*> widgets = designer->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
      const bool control = qobject_cast<QComboBox*>(widget) ||
                           qobject_cast<QAbstractSpinBox*>(widget) ||
                           qobject_cast<QListWidget*>(widget) || widget == canvas() ||
                           qobject_cast<QLineEdit*>(widget);
      if (!control || !widget->isVisibleTo(designer.get())) continue;
      // An editable combo's own line edit is named through its combo.
      if (qobject_cast<QComboBox*>(widget->parentWidget()) ||
          qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
        continue;
      // The object name is the failure message, so a failing run tells which control it was.
      QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(widget->objectName()));
      // Focus policies are bit flags, and those that also accept clicks or the wheel include the
      // Tab bit, so this tests the bit and not equality.
      QVERIFY2(widget->focusPolicy() & Qt::TabFocus, qPrintable(widget->objectName()));
    }
    for (QPushButton* button : designer->findChildren<QPushButton*>()) {
      QVERIFY2(!button->text().isEmpty(), qPrintable(button->objectName()));
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
    }
  }

  // The live texts are drawn by the painter handed over, in millimetres of the paper.
  void preview_painter_draws_in_millimetres() {
    open(two_fields());
    int calls = 0;
    // The painter fills each box using its millimetre values as they are, so green can land at the
    // right pixels only if the canvas has already set up its margin and scale.
    designer->set_preview_painter([&calls](QPainter& painter, const PrintForm& form) {
      ++calls;
      for (const FormField& field : form.fields) painter.fillRect(field.box_mm, Qt::green);
    });
    QSignalSpy chosen(designer.get(), &FormDesigner::studentChosen);
    designer->set_students({QStringLiteral("1番 青木 一郎"), QStringLiteral("2番 井上 花子")});
    // Picks the second student by index; the signal must carry that index, counted from zero, and
    // not the text.
    fumidori::test::choose(child<QComboBox>(designer.get(), "combo_form_student"), 1);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0][0].toInt(), 1);
    const QImage shown = canvas()->grab().toImage();
    QVERIFY(calls > 0);
    // The first two points each lie in just one box, (40, 26) in the name's and (130, 60) in the
    // remark's. The third is on empty paper and must stay white.
    QCOMPARE(shown.pixelColor(pixel(40, 26)), QColor(Qt::green));
    QCOMPARE(shown.pixelColor(pixel(130, 60)), QColor(Qt::green));
    QCOMPARE(shown.pixelColor(pixel(100, 150)), QColor(Qt::white));
    // The lambda refers to the local counter, while the designer lives on until cleanup(). Without
    // this, a repaint while closing would write to a variable that is gone.
    designer->set_preview_painter({});
  }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestFormDesigner)
#include "test_form_designer.moc"
