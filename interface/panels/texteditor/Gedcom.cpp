#include "interface/panels/texteditor/Gedcom.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace zt::ui {

namespace {

bool isNewline(QChar c) {
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::optional<std::string> gedcomNames(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    static const QString marker = QStringLiteral("1 NAME ");
    QStringList names;
    qsizetype start = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i <= length; ++i) {
        if (i < length && !isNewline(text[i])) continue;
        QStringView line = QStringView(text).mid(start, i - start);
        start = i + 1;
        if (!line.startsWith(marker)) continue;
        QString name = line.mid(marker.size()).toString();
        name.remove(QChar('/'));
        names << name.trimmed();
    }
    return names.join(QChar('\n')).toStdString();
}

}  // namespace zt::ui
