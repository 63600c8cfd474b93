// The claim number's text: the number as typed, optionally followed by today's
// date in the German short form with a chosen separator.
#pragma once

#include "print/ClaimNumberSettings.h"

#include <QDate>
#include <QString>
#include <functional>

// Where "today" comes from; tests hand in a fixed date.
using TodayFunction = std::function<QDate()>;
QDate Today(const TodayFunction& today);

// `date` as day.month.year (two-digit day and month, four-digit year) whatever
// the system's locale, with every "." replaced by `separator`; an empty
// separator removes the dots.
QString GetDateText(const QString& separator, const QDate& date);

// The number followed by the date text when `withDate`, else the number. One
// space goes between them unless the number is empty or already ends in a
// space or in the separator.
QString composeClaimText(const QString& number, bool withDate, const QString& separator, const QDate& date);

// The text printed at start-up from the stored fields, before the claim-number
// dialog has been opened: the number, and the date when bolDate is stored true.
QString startupSNRText(const ClaimNumberSettings& claim, const QDate& date);
