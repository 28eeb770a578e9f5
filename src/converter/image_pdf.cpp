// The image path's layout rules, carried out by img2pdf in its own Python.
#include "converter/image_pdf.h"

#include "converter/page_margin.h"
#include "converter/tool_run.h"

namespace vantrel {

namespace {

// Debian's Python, the one img2pdf and Pillow are installed for. Arguments: image, PDF, paper
// width and height and margin in points, "first" or "all" frames, the decode limit.
constexpr const char* kPython = "/usr/bin/python3";
// Runs in order: count the pixels, work out the turn, then flatten or embed, then lay out. Traced
// for paper 600 by 800 points, margin 50, and a 1000 by 500 image without resolution or EXIF turn:
// it is landscape on portrait paper, so turn is 270; layout gives page (800, 600) and room 700 by
// 500, scale min(0.7, 1.0), so the image is 700 by 350 points and the rotation shows the page
// upright. At 72 dpi the same image takes the marked branch, whose 1.0 only stops enlarging.
constexpr const char* kScript = R"(
import io, sys
# img2pdf's own PDF writer: pikepdf, which it would take when installed, doubles the memory the
# interpreter starts with and adds nothing for a page with one image.
sys.modules["pikepdf"] = None
import img2pdf
from PIL import Image, ImageSequence

source, target = sys.argv[1], sys.argv[2]
paper_width, paper_height, margin = (float(value) for value in sys.argv[3:6])
first_only, decode_limit = sys.argv[6] == "first", int(sys.argv[7])

def refuse(reason):
    print(reason, file=sys.stderr)
    sys.exit(1)

# The pixels are counted here, before anything is decoded.
Image.MAX_IMAGE_PIXELS = None
try:
    image = Image.open(source)
    # Pillow decodes a whole PNG to look for EXIF data after the pixels.
    exif = image.getexif() if image.format != "PNG" or "exif" in image.info else {}
    orientation = exif.get(0x0112, 1)
except Exception as error:
    refuse("Bild nicht lesbar: %s" % error)
exif_turn = {3: 180, 4: 180, 5: 90, 6: 90, 7: 270, 8: 270}.get(orientation, 0)
dpi = image.info.get("dpi")
marked = bool(dpi) and min(dpi) > 1
shown_landscape = (image.width > image.height) != (exif_turn in (90, 270))
# An image turned across the page's orientation is turned a quarter to fill it.
turn = (exif_turn + (270 if shown_landscape != (paper_width > paper_height) else 0)) % 360

transparent = "transparency" in image.info or image.mode in ("RGBA", "LA", "PA", "La", "RGBa")
embedded = image.format == "JPEG" or (
    image.format == "PNG" and not transparent and not image.info.get("interlace")
    and image.mode in ("1", "L", "P", "RGB", "I", "I;16"))

def flattened(frame):
    if frame.width * frame.height > decode_limit:
        refuse("Bild zu groß zum Entpacken: %d x %d Pixel, höchstens %d Millionen"
               % (frame.width, frame.height, decode_limit // 1000000))
    if "transparency" in frame.info or frame.mode in ("RGBA", "LA", "PA", "La", "RGBa", "P"):
        frame = frame.convert("RGBA")
        white = Image.new("RGB", frame.size, "white")
        white.paste(frame, mask=frame.getchannel("A"))
        frame = white
    elif frame.mode not in ("1", "L", "RGB", "CMYK"):
        frame = frame.convert("L" if frame.mode in ("I", "I;16", "I;16B", "F") else "RGB")
    encoded = io.BytesIO()
    frame.save(encoded, "PNG", compress_level=1)
    return encoded.getvalue()

def layout(width_px, height_px, ndpi):
    # The page lies as the stored image does; its rotation shows it as the paper lies.
    long_side, short_side = max(paper_width, paper_height), min(paper_width, paper_height)
    page = (long_side, short_side) if width_px > height_px else (short_side, long_side)
    room = (page[0] - 2 * margin, page[1] - 2 * margin)
    if marked:
        size = (width_px * 72.0 / ndpi[0], height_px * 72.0 / ndpi[1])
        scale = min(1.0, room[0] / size[0], room[1] / size[1])
    else:
        size = (float(width_px), float(height_px))
        scale = min(room[0] / size[0], room[1] / size[1])
    return page[0], page[1], size[0] * scale, size[1] * scale

try:
    if embedded:
        inputs = [source]
    else:
        frames = [image] if first_only else ImageSequence.Iterator(image)
        inputs = [flattened(frame) for frame in frames]
    with open(target, "wb") as output:
        img2pdf.convert(*inputs, layout_fun=layout, rotation=img2pdf.Rotation[str(turn)],
                        first_frame_only=first_only, outputstream=output)
except Exception as error:
    refuse("Bild nicht umgewandelt: %s" % error)
)";

// Fixed notation with six decimals, 50.5 as "50.500000", which the script reads with float(). The
// decimal sign follows the C locale while float() takes a point only, so the process must keep a
// numeric locale that uses one.
std::string Points(double value) { return std::to_string(value); }

}  // namespace

// The script opens pdf_path only after each frame is flattened, so a frame over the decode limit
// leaves that file untouched; an error inside img2pdf comes after the open and can leave it empty
// or partial. The limit holds for one frame, while the encoded frames of an image are all kept in
// memory together.
void WriteImagePdf(const std::string& image_path, TImageFrames frames, const TPaper& paper,
                   const std::string& pdf_path) {
  // The order is the script's sys.argv[1] to [7], as "-c" itself takes index 0; a change here
  // needs the same change there. The decode limit skips Points because int() refuses a decimal
  // point, and any word but "first" counts as all frames.
  RunTool({.Arguments = {kPython, "-c", kScript, image_path, pdf_path, Points(paper.Width), Points(paper.Height),
                         Points(kPageMargin), frames == TImageFrames::First ? "first" : "all",
                         std::to_string(kImageDecodeLimit)}});
}

}  // namespace vantrel
