// The web and mail links: each is handed to the desktop's URL handler, which
// starts the user's browser or mail program as a separate program. No shell
// is involved and the program does not wait for the handler or learn whether
// it started.
#pragma once

#include "views/MakerDetails.h"

#include <QUrl>

#include <functional>

// The maker's web address as a URL.
QUrl WebPageUrl(const MakerDetails& maker);
// "mailto:" + support address + "?Subject=" + appTitle.
QUrl MailUrl(const MakerDetails& maker, const QString& appTitle);

// Opens the maker's web page in the desktop's browser.
void OpenWebPage(const MakerDetails& maker);
// Whether the desktop has a program for mail links (asked of xdg-mime where
// it is there; otherwise a desktop with xdg-open is taken to have one).
bool HasMailProgram();
// Tests: replaces the question above (an empty function restores it).
void SetMailProgramCheck(std::function<bool()> check);
// Opens a new mail to the maker's support address with `appTitle` as its
// subject; false when the desktop has no mail program to open it.
bool SendMail(const MakerDetails& maker, const QString& appTitle);
