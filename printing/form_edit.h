// The geometry and naming behind the form designer: boxes drawn, moved and resized on the paper in
// millimetres, the field under a point, and how a field is named in lists. No widgets.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "printing/form.h"

namespace fumidori {

// Boxes sit on a 0.5 mm grid: fine enough for any printed card, coarse enough to line up by eye.
inline constexpr double FORM_GRID_MM = 0.5;
// The smallest box a field may have, so a stray click never leaves an invisible field.
inline constexpr double FORM_MIN_BOX_MM = 2.0;

// `mm` on the nearest grid line.
double snap_mm(double mm);

// The box between two points (in any order), each point kept on the paper and snapped to the grid,
// at least FORM_MIN_BOX_MM each way (grown from the first point, and kept on the paper).
QRectF box_between(QPointF from_mm, QPointF to_mm, QSizeF paper_mm);

// The box as a field may hold it: its size snapped and between FORM_MIN_BOX_MM and the paper, its
// corner snapped and the whole box on the paper.
QRectF box_on_paper(const QRectF& box_mm, QSizeF paper_mm);

// The box moved by `step_mm` (its corner snapped), stopping at the paper's edges.
QRectF box_moved(const QRectF& box_mm, QPointF step_mm, QSizeF paper_mm);

// The eight handles of a selected box.
enum class BoxHandle { None, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

// The handle within `reach_mm` of `point_mm` (corners before edges), or None.
BoxHandle handle_at(const QRectF& box_mm, QPointF point_mm, double reach_mm);

// The box with the edges of `handle` dragged to `to_mm` (kept on the paper, snapped); the opposite
// edges stay, and the box never becomes smaller than FORM_MIN_BOX_MM nor turns inside out.
QRectF box_resized(const QRectF& box_mm, BoxHandle handle, QPointF to_mm, QSizeF paper_mm);

// The index of the top-most field (the last in the list) whose box holds the point; -1 when none.
int field_at(const QList<FormField>& fields, QPointF point_mm);

// How lists name a field: "氏名", "国語・1学期", "要録: 総合所見", "固定: 学校長".
QString field_label(const FormField& field);
// The name of what a field holds, for choosers: "氏名", "所見", "要録", "固定の文字", …
QString content_name(FieldContent content);
// Every kind of content, in the order choosers offer them.
QList<FieldContent> all_contents();

// The subjects a remark field may name: the elementary list, then the junior-high subjects it
// lacks.
QStringList form_subjects();
// The terms a remark field may name: the three terms, then 前期 and 後期 of two-term schools.
QStringList form_terms();

// The font a field prints in when it names none.
inline const QString FORM_DEFAULT_FONT = QStringLiteral("BIZ UDMincho");
inline const QString FORM_GOTHIC_FONT = QStringLiteral("BIZ UDGothic");
// The family a field prints in.
QString field_font(const FormField& field);

}  // namespace fumidori
