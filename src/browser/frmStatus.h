// frmStatus: the small progress window shown while a folder is read. It has
// no code of its own beyond its controls: the frame Frame1 with the bar PBar.
#pragma once

#include <QWidget>

class QGroupBox;
class QProgressBar;

class frmStatus : public QWidget
{
    Q_OBJECT
public:
    explicit frmStatus(QWidget* owner = nullptr);

    QGroupBox* Frame1 = nullptr;
    QProgressBar* PBar = nullptr;
};
