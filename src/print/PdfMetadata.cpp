// Document information and XMP of the PDF for the claim file.
#include "print/PdfMetadata.h"

#include "print/EditDeclaration.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

namespace
{

const char* const PictavonNs = "urn:pictavon:bildnachweis:1.0/";

// Escapes text for XML element content and attributes through Qt's HTML escaping of &, <, > and
// the double quote.
QString xml(const QString& text)
{
    return text.toHtmlEscaped();
}

// A PDF text string: UTF-16BE with its byte-order mark, written in hex.
QByteArray pdfText(const QString& text)
{
    // Each UTF-16 code unit goes high byte first after the FE FF mark, and the whole is then
    // hex-encoded, so no parentheses or backslashes need escaping: "Ä" gives <FEFF00C4>.
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return '<' + bytes.toHex().toUpper() + '>';
}

// "+01'00'" / "+01:00": the offset of `at` from UTC.
QString offsetText(const QDateTime& at, const QString& separator, const QString& end)
{
    // The sign comes from the offset in seconds, and hours and minutes from its absolute value:
    // -19800 s gives 330 minutes, so "-" "05", separator, "30", then `end`.
    const int seconds = at.offsetFromUtc();
    const int minutes = qAbs(seconds) / 60;
    return QString(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1").arg(minutes / 60, 2, 10, QLatin1Char('0')) + separator +
           QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')) + end;
}

// The properties of the pictures' namespace, for the PDF/A extension schema.
QString extensionSchema()
{
    // Each row is a field name and its German description, and the names must match the pictavon
    // elements that PdfXmp writes for each picture. Only the descriptions are passed through
    // xml().
    const char* const fields[][2] = {
        {"FileName", "Dateiname des Originals"},
        {"FileSize", "Größe des Originals in Bytes"},
        {"SHA256", "SHA-256 des Originals (hexadezimal)"},
        {"CaptureDate",
         "Aufnahmedatum, wie die Kamera es aufgezeichnet hat (ohne Zeitzone); leer: unbekannt"},
        {"Edits", "Bearbeitung in Worten"},
        {"Recipe",
         "Bearbeitung in Zahlen: Regler (Start 50, 0 bis 100) und Markierungen (Anteile des Bildes)"},
    };
    QString fieldList;
    for (const auto& f : fields)
        fieldList += QStringLiteral("<rdf:li rdf:parseType=\"Resource\"><pdfaField:name>%1</pdfaField:name>"
                                    "<pdfaField:valueType>Text</pdfaField:valueType>"
                                    "<pdfaField:description>%2</pdfaField:description></rdf:li>\n")
                         .arg(QString::fromUtf8(f[0]), xml(QString::fromUtf8(f[1])));
    // Declares one external property, Pictures, as a sequence of the custom type Picture, whose
    // fields come from the list above. %1 appears twice and both take the namespace.
    return QStringLiteral(
               "<rdf:Description rdf:about=\"\" "
               "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
               "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
               "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\" "
               "xmlns:pdfaType=\"http://www.aiim.org/pdfa/ns/type#\" "
               "xmlns:pdfaField=\"http://www.aiim.org/pdfa/ns/field#\">\n"
               "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
               "<pdfaSchema:schema>Pictavon Bildnachweis</pdfaSchema:schema>\n"
               "<pdfaSchema:namespaceURI>%1</pdfaSchema:namespaceURI>\n"
               "<pdfaSchema:prefix>pictavon</pdfaSchema:prefix>\n"
               "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
               "<pdfaProperty:name>Pictures</pdfaProperty:name>"
               "<pdfaProperty:valueType>Seq Picture</pdfaProperty:valueType>"
               "<pdfaProperty:category>external</pdfaProperty:category>"
               "<pdfaProperty:description>Die gedruckten Bilder in "
               "Druckreihenfolge</pdfaProperty:description>"
               "</rdf:li></rdf:Seq></pdfaSchema:property>\n"
               "<pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
               "<pdfaType:type>Picture</pdfaType:type>"
               "<pdfaType:namespaceURI>%1</pdfaType:namespaceURI>"
               "<pdfaType:prefix>pictavon</pdfaType:prefix>"
               "<pdfaType:description>Ein gedrucktes Bild und sein Original</pdfaType:description>\n"
               "<pdfaType:field><rdf:Seq>\n%2</rdf:Seq></pdfaType:field>"
               "</rdf:li></rdf:Seq></pdfaSchema:valueType>\n"
               "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
               "</rdf:Description>\n")
        .arg(QString::fromLatin1(PictavonNs), fieldList);
}

} // namespace

QString PdfTitle(const QString& claimNumber, const std::array<QString, 2>& descriptions)
{
    // Surrounding blanks are dropped, so a number made only of spaces counts as missing: "  4711 "
    // gives "Schadensnummer 4711".
    if (!claimNumber.trimmed().isEmpty())
        return QStringLiteral("Schadensnummer ") + claimNumber.trimmed();
    for (const QString& text : descriptions) {
        // Only the text before the first line break counts, so a description whose first line is
        // blank is passed over for the next one.
        const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.isEmpty())
            return first;
    }
    return QStringLiteral("Pictavon");
}

QString PdfCreator()
{
    // The version macro must expand to a string literal, since it is joined to "Pictavon " at
    // compile time.
    return QStringLiteral("Pictavon " PICTAVON_VERSION);
}

QString PdfProducer()
{
    return QStringLiteral("Qt " QT_VERSION_STR);
}

QByteArray PdfDate(const QDateTime& at)
{
    // The date and time fields are taken as `at` holds them, followed by its own UTC offset in the
    // apostrophe form.
    return "D:" + at.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
           offsetText(at, QStringLiteral("'"), QStringLiteral("'")).toLatin1();
}

QString XmpDate(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           offsetText(at, QStringLiteral(":"), QString());
}

QByteArray PdfXmp(const PdfDocumentInfo& info)
{
    QString x;
    // The packet header carries U+FEFF inside its begin attribute, and the UTF-8 conversion at the
    // end writes it in that encoding.
    x += QStringLiteral("<?xpacket begin=\"") + QChar(0xFEFF) +
         QStringLiteral("\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
    x += QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");
    x +=
        QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                       "<dc:format>application/pdf</dc:format>\n"
                       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n")
            .arg(xml(info.title));
    // An empty author leaves out dc:creator entirely, just as AddPdfDocumentInfo then writes no
    // /Author.
    if (!info.author.isEmpty())
        x += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n")
                 .arg(xml(info.author));
    x += QStringLiteral("</rdf:Description>\n");
    // One timestamp serves as creation, modification and metadata date, and AddPdfDocumentInfo
    // formats the same `created` for /CreationDate and /ModDate, so XMP and the information
    // dictionary agree.
    const QString date = XmpDate(info.created);
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                        "<xmp:CreatorTool>%1</xmp:CreatorTool>\n<xmp:CreateDate>%2</xmp:CreateDate>\n"
                        "<xmp:ModifyDate>%2</xmp:ModifyDate>\n<xmp:MetadataDate>%2</xmp:MetadataDate>\n"
                        "</rdf:Description>\n")
             .arg(xml(info.creator), date);
    x += QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                        "<pdf:Producer>%1</pdf:Producer>\n</rdf:Description>\n")
             .arg(xml(PdfProducer()));
    // The PDF/A identification is written only on request, and it claims part 1, conformance level
    // B.
    if (info.pdfA)
        x += QStringLiteral(
            "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
            "<pdfaid:part>1</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
            "</rdf:Description>\n");
    // The extension schema is written whether or not PDF/A is requested.
    x += extensionSchema();
    x += QStringLiteral(
             "<rdf:Description rdf:about=\"\" xmlns:pictavon=\"%1\">\n<pictavon:Pictures><rdf:Seq>\n")
             .arg(QString::fromLatin1(PictavonNs));
    // Pictures are written in the vector's order. An unknown size (-1) or an invalid capture date
    // leaves its element empty. The capture date carries no offset, so the camera's clock stays
    // unconverted, and an empty edit declaration becomes "Unbearbeitet".
    for (const PdfPicture& p : info.pictures) {
        const QString edits = EditDeclaration(p.edit);
        const QDateTime& taken = p.record.captureDate;
        x += QStringLiteral("<rdf:li rdf:parseType=\"Resource\">\n"
                            "<pictavon:FileName>%1</pictavon:FileName>\n"
                            "<pictavon:FileSize>%2</pictavon:FileSize>\n"
                            "<pictavon:SHA256>%3</pictavon:SHA256>\n"
                            "<pictavon:CaptureDate>%4</pictavon:CaptureDate>\n"
                            "<pictavon:Edits>%5</pictavon:Edits>\n"
                            "<pictavon:Recipe>%6</pictavon:Recipe>\n"
                            "</rdf:li>\n")
                 .arg(xml(p.record.fileName), p.record.size >= 0 ? QString::number(p.record.size) : QString(),
                      p.record.sha256,
                      taken.isValid() ? taken.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString(),
                      xml(edits.isEmpty() ? QStringLiteral("Unbearbeitet") : edits),
                      xml(EditRecipeInNumbers(p.edit)));
    }
    x += QStringLiteral("</rdf:Seq></pictavon:Pictures>\n</rdf:Description>\n");
    x += QStringLiteral("</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    return x.toUtf8();
}

bool AddPdfDocumentInfo(QByteArray& pdf, const PdfDocumentInfo& info)
{
    // The last startxref belongs to the newest section, and the trailer is searched backwards from
    // it, so an earlier incremental update is chained to rather than overwritten.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype trailerAt = pdf.lastIndexOf("trailer", startxref);
    if (startxref < 0 || trailerAt < 0)
        return false;
    static const QRegularExpression prevForm(QStringLiteral("^startxref\\s+(\\d+)"));
    // The anchored pattern reads the byte offset of the current cross-reference table, which
    // becomes /Prev in the new trailer.
    const QRegularExpressionMatch prev = prevForm.match(QString::fromLatin1(pdf.mid(startxref, 40)));
    // The trailer text runs from "trailer" up to "startxref", and every pattern below is matched
    // only inside it.
    const QString trailer = QString::fromLatin1(pdf.mid(trailerAt, startxref - trailerAt));
    static const QRegularExpression sizeForm(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootForm(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)"));
    static const QRegularExpression infoForm(QStringLiteral("/Info\\s+(\\d+)\\s+\\d+\\s+R"));
    static const QRegularExpression idForm(QStringLiteral("/ID\\s*(\\[[^\\]]*\\])"));
    const QRegularExpressionMatch size = sizeForm.match(trailer);
    const QRegularExpressionMatch root = rootForm.match(trailer);
    // Size, Root and the previous offset are required, while Info and ID are optional.
    if (!prev.hasMatch() || !size.hasMatch() || !root.hasMatch())
        return false;
    const QRegularExpressionMatch oldInfo = infoForm.match(trailer);
    const QRegularExpressionMatch id = idForm.match(trailer);
    // With /Size 12 and no /Info, the information object becomes 12 and /Size becomes 13. With
    // /Info 9 0 R, the object stays 9 and /Size stays 12.
    int objects = size.captured(1).toInt();
    // The information dictionary replaces the writer's own (same object number), or is added.
    const int infoObject = oldInfo.hasMatch() ? oldInfo.captured(1).toInt() : objects++;

    QByteArray update;
    // A newline comes first when the file does not end in one, so the object starts on its own
    // line, and objectAt counts that newline in.
    if (!pdf.endsWith('\n'))
        update += '\n';
    const qsizetype objectAt = pdf.size() + update.size();
    // Generation 0 is written here, to match the "00000 n" cross-reference entry below.
    update += QByteArray::number(infoObject) + " 0 obj\n<<\n/Title " + pdfText(info.title) + '\n';
    if (!info.author.isEmpty())
        update += "/Author " + pdfText(info.author) + '\n';
    update += "/Creator " + pdfText(info.creator) + "\n/Producer " + pdfText(PdfProducer()) +
              "\n/CreationDate (" + PdfDate(info.created) + ")\n/ModDate (" + PdfDate(info.created) +
              ")\n>>\nendobj\n";
    // The new cross-reference section has one subsection with a single entry for the information
    // object: a ten-digit offset, generation 00000, "n" for in use, and a space before the
    // newline, which makes the 20-byte entry. For example, offset 12345 becomes "0000012345 00000
    // n".
    const qsizetype xrefAt = pdf.size() + update.size();
    update += "xref\n" + QByteArray::number(infoObject) + " 1\n" +
              QByteArray::number(objectAt).rightJustified(10, '0') + " 00000 n \n";
    // The new trailer keeps the old /Root and, when present, /ID. Its /Prev links back to the
    // previous table, so readers still find every other object.
    update += "trailer\n<<\n/Size " + QByteArray::number(objects) + "\n/Root " + root.captured(1).toLatin1() +
              "\n/Info " + QByteArray::number(infoObject) + " 0 R\n";
    if (id.hasMatch())
        update += "/ID " + id.captured(1).toLatin1() + '\n';
    // startxref points at the new table, which makes this section the one readers start from.
    update += "/Prev " + prev.captured(1).toLatin1() + "\n>>\nstartxref\n" + QByteArray::number(xrefAt) +
              "\n%%EOF\n";
    // Appending happens only after every read of the old trailer has succeeded.
    pdf += update;
    return true;
}
