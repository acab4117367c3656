// Paths as a person on this desktop sees them. Inside, the component and the host's
// libraries speak Windows-form paths through the drive map; once a desktop host turns
// this on, the widgets show them as POSIX paths: a path box shows and takes a POSIX
// path while its window text stays in Windows form, and labels, list items and message
// boxes show each mapped path of their text in POSIX form. Off (the default), texts
// are shown as they are, as the offscreen tests expect.
#pragma once

#include "runtime/Chaine.h"

#include <QString>

class QWidget;

namespace PathText {

void Enable(bool on);
bool Enabled();

// Marks a control of a template as a path box (the host knows its templates).
void MarkPathBox(int templateId, int controlId);
bool IsPathBox(int templateId, int controlId);
// Makes a created edit a path box.
void SetPathBox(QWidget* edit);
bool IsPathBox(const QWidget* edit);

// A path box's Windows text as shown, and a shown (typed) text back in Windows form;
// a text that is no mapped path stays as it is.
QString ShownPath(const Chaine& windowsPath);
Chaine TypedPath(const QString& shown);
// A text with each of its mapped Windows paths in POSIX form (when enabled), as
// PathMap::ShownText shows it.
QString ShownText(const QString& text);

}  // namespace PathText
