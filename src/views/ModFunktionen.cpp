// Window placement helpers.
#include "views/ModFunktionen.h"

#include "toolkit/Twips.h"

#include <QWidget>

void CenterForm(QWidget* w, const QWidget* mainWindow)
{
    if (!w || !mainWindow)
        return;
    const QSizeF mainInner(twips::fromPxX(mainWindow->width()), twips::fromPxY(mainWindow->height()));
    const QSizeF inner(twips::fromPxX(w->width()), twips::fromPxY(w->height()));
    const QPointF p = CenterFormPosition(mainInner, inner);
    w->move(twips::toPxX(p.x()), twips::toPxY(p.y()));
}
