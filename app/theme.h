// The flat theme: one style sheet on the Fusion style, and the fonts of labels and text areas.
#pragma once

#include <QFont>
#include <QString>

namespace fumidori {

// Labels and buttons: the Japanese UI family, then colour emoji.
QFont ui_font(int point_size, bool bold = false);
// Text areas: "MS Gothic" (or its stand-in), then colour emoji.
QFont text_font(int point_size);
// Where "MS Gothic" is missing (anything but Windows), BIZ UDGothic stands in; emoji follow the text.
void install_font_fallbacks();
// Application-wide: Fusion style, the UI font, and Japanese texts in Qt's own dialogs.
void setup_application_look();

QString window_style_sheet();

}  // namespace fumidori
