// CanvasMarks: the marks as the user places them on the editor's canvas: the
// outlines drawn over the picture there, the finished marks in canvas twips,
// the tool in force, the pen for the next mark, picking, moving and deleting
// with the mouse and the keys. The marks as an edit (fractions of the
// picture) come from here and go back here; the pictures are made elsewhere.
#pragma once

#include "editor/PictureBoxAdapters.h"
#include "editor/clsDraw_Object.h"
#include "imaging/Adjustments.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>

class PictureBox;
class QKeyEvent;

class CanvasMarks : public QObject
{
    Q_OBJECT
public:
    // A finished mark, kept so that it can be picked, moved and drawn again.
    struct FinishedShape {
        bool rectangle = false;
        double downX = 0, downY = 0, upX = 0, upY = 0; // canvas twips
        qint32 color = 0;
        int resultWidth = 1;                    // its pen on the editor's views, in pixels
        const clsDraw_Object* object = nullptr; // its outline on the canvas (selection, deletion)
        MarkKind kind = MarkKind::Line;         // Rectangle and Line are the menu's marks
    };

    // `canvas` (not owned) is the picture box the marks are placed on.
    explicit CanvasMarks(PictureBox* canvas, QObject* parent = nullptr);

    // ---- state
    const QList<std::shared_ptr<clsDraw_Object>>& objects() const { return m_objects; } // in drawing order
    const std::shared_ptr<clsDraw_Object>& current() const { return m_current; }        // armed or selected
    const QList<FinishedShape>& shapes() const { return m_shapes; }
    bool drawing() const { return m_drawing; }             // a rubber band is being dragged
    bool moving() const { return m_moving; }               // a picked mark is being dragged
    const QString& toolName() const { return m_toolName; } // the menu's tool: "rectangle", "line"
    bool toolChosen() const { return m_tool.has_value(); }

    // ---- the pen of the next mark (and of the picked one)
    QString penColor() const { return m_penColor; } // decimal, red in the low byte
    qint16 penWidth() const { return m_penWidth; }  // pixels on the views
    // Sets the next mark's colour (width); true when the picked mark took it too.
    bool setPenColor(qint32 color);
    bool setPenWidth(qint16 width);
    // The colour and width the menus tick: the picked mark's, else the next mark's.
    qint32 shownColor() const;
    int shownWidth() const;

    // ---- tools
    // The tool bar's tool `kind` stays chosen until another is; none: selecting.
    void chooseTool(std::optional<MarkKind> kind);
    // The menu's tool of entry `index` of "&Auswahl" draws one mark.
    void chooseMenuTool(int index);

    // ---- the mouse, in canvas twips
    void mouseDown(float x, float y);
    void mouseMove(float x, float y);
    void mouseUp(float x, float y);
    // ---- the keys, while the canvas has the focus; true when they were used
    // A new mark placed with the keys: crosshair, Enter for each corner.
    bool keyPlacing(QKeyEvent* event);
    // The space bar picks the next mark, the arrows move it.
    bool keyOnMarks(QKeyEvent* event);

    // Deletes the selected mark; false when none is selected.
    bool deleteSelected();
    // No marks, no outlines (an armed object stays armed).
    void clear();
    // Selects `obj` (none: nothing) and draws the canvas again.
    void select(const std::shared_ptr<clsDraw_Object>& obj);
    // Clears the canvas to its picture and draws every outline, the picked
    // mark's handles and the keys' crosshair over it.
    void redraw();

    // The marks as an edit: fractions of the canvas's drawing area.
    QList<EditMark> marks() const;
    // Replaces every mark by `marks` (nothing is armed or picked afterwards).
    void setMarks(const QList<EditMark>& marks);

signals:
    // A mark was placed, moved, recoloured, resized or deleted: the pictures follow.
    void marksChanged();
    // Whether a mark is armed or selected (the menu "&Eigenschaften" follows).
    void selectionChanged(bool any);
    // The space bar picked a mark while a tool was chosen: "Auswahl" again.
    void selectingWanted();

private:
    void arm(MarkKind kind);
    void finishToolMark(double x, double y);
    void recordShape(bool rectangle, int width);
    int numberOf(const FinishedShape& shape) const;
    void placeObject(clsDraw_Object& obj, const FinishedShape& shape) const;
    std::shared_ptr<clsDraw_Object> findAt(float x, float y) const;
    FinishedShape* pickedShape();
    const FinishedShape* pickedShape() const;
    void drawKeyCrosshair();
    void describeKeyCrosshair(); // what a screen reader says about the crosshair
    QSizeF areaTwips() const;    // the canvas's drawing area, at least one pixel each way

    PictureBox* m_box;                          // the canvas (not owned)
    std::unique_ptr<PictureBoxCanvas> m_canvas; // the canvas as the outlines' surface
    QList<std::shared_ptr<clsDraw_Object>> m_objects;
    std::shared_ptr<clsDraw_Object> m_current;
    QList<FinishedShape> m_shapes; // every finished mark, in the order placed
    bool m_drawing = false;
    double m_downX = 0, m_downY = 0; // canvas twips of the last mouse-down
    double m_upX = 0, m_upY = 0;     // canvas twips where the last drag ended
    QString m_penColor = QStringLiteral("0");
    qint16 m_penWidth = 10;
    int m_boxPen = 1; // the menu's rectangle takes the last menu line's pen
    QString m_toolName;
    std::weak_ptr<clsDraw_Object> m_picked; // picked by a click (not just drawn): the menus change it
    std::optional<MarkKind> m_tool;         // the tool bar's tool in force (none: selecting)
    std::optional<MarkKind> m_armedKind;    // the kind the armed object draws (none: the menu's tools)
    std::optional<QPointF> m_keyCursor;     // the keys' crosshair (twips), once an arrow moved it
    std::optional<QPointF> m_keyAnchor;     // the first corner the keys set (twips), until the second
    bool m_moving = false;
    double m_moveX = 0, m_moveY = 0; // canvas twips where that drag started
    float m_objectStart[4] = {};     // the dragged outline's corners at its start
};
