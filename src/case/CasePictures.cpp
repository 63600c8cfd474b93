// A case place's picture, unedited or edited, read on a worker.
#include "case/CasePictures.h"

#include "imaging/EditRender.h"
#include "toolkit/PendingPixels.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <memory>

Picture PictureForPlace(const CasePicture& place, const QSize& box)
{
    if (!place.holdsPicture())
        return {};
    const LoadResult r = LoadPictureForView(place.file, box);
    if (!r.ok())
        return {};
    const Picture original = r.picture;
    if (place.edit.isEmpty() || original.isVector())
        return original;
    // The edit is made from the photo's full-size pixels once they are there;
    // meanwhile the stand-in shows the edit made from the stand-in.
    const EditRecipe recipe = place.edit;
    const QImage standIn = RenderEdit(original, recipe, original.bestImage(box).size());
    auto pending = std::make_shared<PendingPixels>(
        [original, recipe]() -> QImage {
            const QImage full = original.image(); // waits for the photo's pixels
            if (original.failed() || full.isNull())
                return {};
            return RenderEdit(full, recipe);
        },
        standIn);
    Picture edited = Picture::fromPending(pending, original.pixelSize(), original.Width(), original.Height());
    pending->keep(Work::run(Lane::Decode, [pending] { pending->run(); }));
    return edited;
}
