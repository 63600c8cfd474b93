// frmVollbild: the magnified view. Shows the picture of one preview slot as
// large as a resizable window allows in its own proportions, centred; cmdPic
// switches between the upper and the lower slot. It only shows pictures and
// changes nothing in the slots.
#pragma once

#include <QDialog>

class ImageControl;
class QPushButton;

class frmVollbild : public QDialog
{
    Q_OBJECT
public:
    // `upper` and `lower` are the main window's preview pictures Pic(0) and
    // Pic(1) (not owned); the view shares their picture objects.
    frmVollbild(const ImageControl* upper, const ImageControl* lower, QWidget* parent = nullptr);

    ImageControl* Pic(int i) const { return i == 1 ? m_pic : nullptr; } // only element 1 exists
    QPushButton* cmdPic = nullptr;
    // The preview picture cmdPic shows next: 1 upper slot, 2 lower slot.
    qint16 NextPic = 0;

    // Enables cmdPic when both slots hold a picture, disables it otherwise.
    void UpdateToggleButton();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void loadHandler();
    void cmdPicClicked();
    // A slot holds a picture here when its picture's height is greater than 0.
    bool holdsPicture(const ImageControl* slot) const;

    const ImageControl* m_upper;
    const ImageControl* m_lower;
    ImageControl* m_pic = nullptr;
};
