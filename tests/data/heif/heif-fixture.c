/* Writes a small HEIC test picture with libheif's own encoder, for what
 * heif-enc cannot do: a rotation or mirroring (irot/imir) and a thumbnail
 * of another colour or shape than the picture.
 *
 *   heif-fixture OUT W H ORIENTATION [THUMB_W THUMB_H THUMB_ORIENTATION] [--exif FILE] [--bars N]
 *
 * The picture is blue with a red stripe along its stored left edge (a quarter
 * of the width); the thumbnail is plain red, with --bars between N black lines
 * along its stored top and N along its stored bottom. ORIENTATION is the EXIF number
 * 1 ... 8 that the file's transforms stand for. */
#include <libheif/heif.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void check(struct heif_error e, const char* what)
{
    if (e.code != heif_error_Ok) {
        fprintf(stderr, "heif-fixture: %s: %s\n", what, e.message);
        exit(1);
    }
}

static struct heif_image* picture(int w, int h, int stripe, int bars)
{
    struct heif_image* img = NULL;
    check(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img), "image");
    check(heif_image_add_plane(img, heif_channel_interleaved, w, h, 8), "plane");
    int stride = 0;
    uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p + y * stride + x * 3;
            const int red = !stripe || x < w / 4;
            if (y < bars || y >= h - bars) {
                px[0] = px[1] = px[2] = 0;
                continue;
            }
            px[0] = red ? 230 : 20;
            px[1] = 20;
            px[2] = red ? 20 : 230;
        }
    return img;
}

static const char* g_exifFile = NULL;
static int g_bars;
static int g_nums[6];
static int g_count;

/* Builds and writes the file; `swapped` gives the thumbnail call its handles
 * the other way round (libheif 1.15 swaps them inside heif_context_assign_thumbnail). */
static void build(const char* out, int swapped)
{
    struct heif_context* ctx = heif_context_alloc();
    struct heif_encoder* enc = NULL;
    check(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc), "encoder");
    heif_encoder_set_lossy_quality(enc, 60);

    struct heif_encoding_options* opt = heif_encoding_options_alloc();
    opt->image_orientation = (enum heif_orientation)g_nums[2];
    struct heif_image_handle* handle = NULL;
    check(heif_context_encode_image(ctx, picture(g_nums[0], g_nums[1], 1, 0), enc, opt, &handle), "encode");
    heif_context_set_primary_image(ctx, handle);

    if (g_count >= 5) {
        struct heif_encoding_options* topt = heif_encoding_options_alloc();
        topt->image_orientation = (enum heif_orientation)(g_count >= 6 ? g_nums[5] : 1);
        struct heif_image_handle* thumb = NULL;
        check(heif_context_encode_image(ctx, picture(g_nums[3], g_nums[4], 0, g_bars), enc, topt, &thumb), "thumbnail");
        check(swapped ? heif_context_assign_thumbnail(ctx, thumb, handle)
                      : heif_context_assign_thumbnail(ctx, handle, thumb),
              "assign thumbnail");
    }
    if (g_exifFile) {
        FILE* f = fopen(g_exifFile, "rb");
        if (!f) {
            perror(g_exifFile);
            exit(1);
        }
        static unsigned char data[65536];
        const size_t size = fread(data, 1, sizeof data, f);
        fclose(f);
        check(heif_context_add_exif_metadata(ctx, handle, data, (int)size), "exif");
    }
    check(heif_context_write_to_file(ctx, out), "write");
    heif_context_free(ctx);
}

/* Whether the written file's primary image has the wanted number of thumbnails. */
static int written_right(const char* out)
{
    struct heif_context* ctx = heif_context_alloc();
    struct heif_image_handle* primary = NULL;
    check(heif_context_read_from_file(ctx, out, NULL), "read back");
    check(heif_context_get_primary_image_handle(ctx, &primary), "primary");
    const int ok = heif_image_handle_get_number_of_thumbnails(primary) == (g_count >= 5 ? 1 : 0) &&
                   heif_image_handle_get_width(primary) * heif_image_handle_get_height(primary) ==
                       g_nums[0] * g_nums[1];
    heif_image_handle_release(primary);
    heif_context_free(ctx);
    return ok;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: heif-fixture OUT W H ORIENTATION [TW TH TORIENTATION] [--exif FILE] [--bars N]\n");
        return 2;
    }
    for (int a = 2; a < argc; ++a) {
        if (!strcmp(argv[a], "--exif") && a + 1 < argc)
            g_exifFile = argv[++a];
        else if (!strcmp(argv[a], "--bars") && a + 1 < argc)
            g_bars = atoi(argv[++a]);
        else if (g_count < 6)
            g_nums[g_count++] = atoi(argv[a]);
    }
    heif_init(NULL);
    for (int swapped = 0; swapped < 2; ++swapped) {
        build(argv[1], swapped);
        if (written_right(argv[1]))
            return 0;
    }
    fprintf(stderr, "heif-fixture: libheif did not make the picture's thumbnail\n");
    return 1;
}
