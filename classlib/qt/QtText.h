// Text at the widget edge: the system's strings are Windows-1252, Qt's are Unicode.
#pragma once

#include <QString>
#include <string>

QString QtFromCp1252(const char* text);
QString QtFromUtf8(const std::string& text);
std::string QtToCp1252(const QString& text);
// A control text with its '&' mnemonics removed ("&&" stands for one '&').
QString QtWithoutMnemonics(const QString& text);
