// Claim-number text composition.
#include "print/ClaimNumber.h"

QDate Today(const TodayFunction& today)
{
    return today ? today() : QDate::currentDate();
}

QString GetDateText(const QString& separator, const QDate& date)
{
    // The format string is not locale dependent: numbers only.
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    text.replace(QLatin1Char('.'), separator);
    return text;
}

QString composeClaimText(const QString& number, bool withDate, const QString& separator, const QDate& date)
{
    return withDate ? number + GetDateText(separator, date) : number;
}

QString startupSNRText(const ClaimNumberSettings& claim, const QDate& date)
{
    return composeClaimText(claim.SNR, claim.bolDate, claim.Trennzeichen, date);
}
