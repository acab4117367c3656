/*
 * Converts text between the system's Windows-1252 strings and Qt's Unicode strings, with UTF-8 as
 * the step between, and strips mnemonic marks from control texts.
 */
#include "classlib/qt/QtText.h"

#include "runtime/Charset.h"

QString QtFromCp1252(const char* text) {
    if (!text) return QString();
    const std::string utf8 = Cp1252ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString QtFromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string QtToCp1252(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString QtWithoutMnemonics(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // A doubled mark gives one '&' and uses up both characters, a single one is dropped:
            // "&Save && E&xit" becomes "Save & Exit".
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}
