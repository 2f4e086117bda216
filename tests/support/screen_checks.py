"""What the end-to-end tests check in a screenshot of a port's picture: the
640 x 480 screen scaled by a whole factor, or shrunk to fit a small window,
with black around it; the title in its text cells; the trail mirrored both
ways; and, through find_frame, which frame of the recorder's run it is.
Pictures are x_screen.Image."""
import functools
import os
import subprocess
import time

from x_screen import Failure, Image, check, png_to_image

W, H = 640, 480

# Text cells (row, first column, last column), 8 x 16 pixels each, from 1.
TITLE_CELLS = (12, 35, 45)
BYLINE_CELLS = (14, 30, 49)

FAREWELL = "Thank you for using Lumivex.  I hope you enjoyed this program!"
NO_DISPLAY_MESSAGE = "Sorry, this program requres a VGA graphics card.\n"


def cell_rect(cells):
    """The screen pixels (left, top, right, bottom, all included) of text cells."""
    row, first, last = cells
    return ((first - 1) * 8, (row - 1) * 16, last * 8 - 1, row * 16 - 1)


def centred(width, height):
    """Where the picture lies on a width x height screen, scaled by the
    largest whole factor that fits and centred: (left, top, scale)."""
    scale = min(width // W, height // H)
    return (width - W * scale) // 2, (height - H * scale) // 2, scale


def unscaled(shot, left, top, scale):
    """The 640 x 480 picture at (left, top) scaled by scale: one pixel of each block."""
    rows = []
    for y in range(H):
        row = shot.row(top + y * scale, left, left + W * scale)
        rows.append(b"".join(row[x * scale * 3:x * scale * 3 + 3] for x in range(W)))
    return Image(W, H, b"".join(rows))


def blocks_uniform(shot, left, top, scale, width=W, height=H):
    """True when every scale x scale block of the width x height picture at
    (left, top), scaled by scale, has one colour."""
    for y in range(height):
        first = shot.row(top + y * scale, left, left + width * scale)
        if first != b"".join(first[x * scale * 3:x * scale * 3 + 3] * scale for x in range(width)):
            return False
        if any(shot.row(top + y * scale + k, left, left + width * scale) != first for k in range(1, scale)):
            return False
    return True


def black_around(shot, left, top, width, height):
    """True when everything of shot outside the rectangle is black."""
    black = bytes(shot.width * 3)
    for y in range(shot.height):
        row = shot.row(y, 0, shot.width)
        if top <= y < top + height:
            right = left + width
            if row[:left * 3] != black[:left * 3] or row[right * 3:] != black[right * 3:]:
                return False
        elif row != black:
            return False
    return True


def covered(shown, count, full):
    """The first and last of `full` screen pixels that shown pixel `shown`
    of `count` covers."""
    return shown * full // count, ((shown + 1) * full - 1) // count


@functools.lru_cache(maxsize=None)
def text_mask(width, height):
    """Per pixel of the picture shown at width x height (rows of bools): True
    where a screen pixel it covers, or a mirror image of one, is in the
    title's or the byline's cells."""
    def hits(count, full, low, high):
        inside = [low <= p <= high or low <= full - 1 - p <= high for p in range(full)]
        return [any(inside[p] for p in covered(s, count, full)) for s in range(count)]
    mask = [[False] * width for _ in range(height)]
    for cells in (TITLE_CELLS, BYLINE_CELLS):
        x0, y0, x1, y1 = cell_rect(cells)
        columns, rows = hits(width, W, x0, x1), hits(height, H, y0, y1)
        for y in range(height):
            if rows[y]:
                mask[y] = [m or c for m, c in zip(mask[y], columns)]
    return mask


def mirror_faults(picture):
    """Pixels away from the text that differ from their mirror images
    (left-right and top-bottom); the trail is drawn mirrored both ways."""
    mask, width, height = text_mask(picture.width, picture.height), picture.width, picture.height
    rgb = picture.rgb
    faults = 0
    for y in range(height):
        row, below = y * width * 3, (height - 1 - y) * width * 3
        for x in range(width):
            if mask[y][x]:
                continue
            here = rgb[row + x * 3:row + x * 3 + 3]
            across = row + (width - 1 - x) * 3
            if here != rgb[across:across + 3] or here != rgb[below + x * 3:below + x * 3 + 3]:
                faults += 1
    return faults


def colours(picture):
    """The distinct colours of a picture, as 3-byte strings."""
    rgb = picture.rgb
    return {rgb[i:i + 3] for i in range(0, len(rgb), 3)}


def lit(picture):
    """How many pixels are not black."""
    rgb = picture.rgb
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != b"\0\0\0")


def trail_colours(picture):
    """Distinct non-black colours away from the text, and how many pixels."""
    mask, rgb = text_mask(picture.width, picture.height), picture.rgb
    found, count = set(), 0
    for y in range(picture.height):
        for x in range(picture.width):
            i = (y * picture.width + x) * 3
            if not mask[y][x] and rgb[i:i + 3] != b"\0\0\0":
                found.add(rgb[i:i + 3])
                count += 1
    return found, count


def title_agreement(picture, reference):
    """How well the title's cells of picture show the reference's glyphs:
    the share of glyph pixels in one colour (the title's, whatever the
    palette made it) and the share of the other pixels that are black, the
    smaller of the two. Lines drawn across the title lower it a little; a
    picture one pixel off lowers it a lot."""
    x0, y0, x1, y1 = cell_rect(TITLE_CELLS)
    cells = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]
    glyph = [(x, y) for x, y in cells if reference.pixel(x, y) != 0]
    blank = [(x, y) for x, y in cells if reference.pixel(x, y) == 0]
    counts = {}
    for x, y in glyph:
        counts[picture.pixel(x, y)] = counts.get(picture.pixel(x, y), 0) + 1
    colour = max(counts, key=counts.get)
    if colour == 0:
        return 0.0
    glyph_share = counts[colour] / len(glyph)
    blank_share = sum(1 for x, y in blank if picture.pixel(x, y) == 0) / len(blank)
    return min(glyph_share, blank_share)


def title_shown(picture):
    """True when something is drawn in the title's cells."""
    x0, y0, x1, y1 = cell_rect(TITLE_CELLS)
    return any(picture.pixel(x, y) != 0 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1))


# ---- the recorder ----------------------------------------------------------

def farewell(recorder):
    """What a port prints after a keystroke, from the headless run of the
    same animation; checked for its layout as well."""
    out = subprocess.run([recorder, "--seed", "1", "--frames", "0"], capture_output=True, timeout=30).stdout
    lines = out.decode().split("\n")
    check(len(lines) == 6 and lines[5] == "", "the recorder's farewell has not five lines")
    check(lines[0] == FAREWELL and lines[1] == "", "the farewell line and the empty line")
    check(lines[2][:1] not in ("", " ") and all(line.startswith(" " * 8) and line[8] != " " for line in lines[3:5]),
          "the credit lines' margins")
    return out


def recorded(recorder, tmp, seed, frames):
    """The recorder's picture after `frames` frames of seed's run."""
    path = os.path.join(tmp, f"recorded-{seed}-{frames}.png")
    subprocess.run([recorder, "--seed", str(seed), "--frames", str(frames), "--png", path], check=True,
                   capture_output=True, timeout=60)
    reference = png_to_image(path)
    check((reference.width, reference.height) == (W, H), "the recorder's picture is not 640 x 480")
    return reference


def shown_frame(stopped_shot, picture_of, find_frame, seeds, most_frames, tmp, pause=0.5, ignore=None):
    """Takes a screenshot with the program held still (stopped_shot()) and
    asks find_frame which frame of the recorder's run of each seed it shows:
    picture_of(shot) is the Image compared, but for the rectangle `ignore`
    (left, top, right, bottom) of it if given, and most_frames() the most
    frames the program can have run. A screenshot may catch a present half
    drawn, so up to five are tried. (seed, frame, shot)."""
    ppm = os.path.join(tmp, "shown.ppm")
    for attempt in range(5):
        time.sleep(pause)
        shot = stopped_shot()
        with open(ppm, "wb") as f:
            f.write(picture_of(shot).ppm())
        for seed in seeds:
            found = subprocess.run([find_frame, str(seed), str(most_frames()), ppm, *map(str, ignore or ())],
                                   capture_output=True, timeout=300)
            check(found.returncode in (0, 1), "find_frame failed: " + found.stderr.decode(errors="replace"))
            if found.returncode == 0:
                return seed, int(found.stdout), shot
        print(f"attempt {attempt + 1}: the screenshot matched no frame of seed {list(seeds)} (caught mid-present?)")
    raise Failure(f"no frame of the recorder's runs of seed {list(seeds)} is what the screen shows")


def check_start_and_trail(take_shot, left, top, scale, recorder, tmp, timeout, running=lambda: None):
    """Watches the picture scaled by scale at (left, top) of take_shot()'s
    screenshots: the title appears at its place, then the trail in several
    colours, mirrored both ways, scaled by whole pixel blocks, black around
    it. running() is called before each screenshot, to fail when what shows
    the picture has ended. The last screenshot."""
    reference = recorded(recorder, tmp, 1, 0)  # the start-up screen: the title's glyphs
    deadline = time.monotonic() + timeout
    first, best_title, shots_taken = None, 0.0, 0
    while True:
        check(time.monotonic() < deadline, "no title and trail in several colours appeared")
        running()
        shot = take_shot()
        picture = unscaled(shot, left, top, scale)
        if first is None:
            if not title_shown(picture):
                time.sleep(0.02)
                continue
            first = picture
        shots_taken += 1
        if shots_taken <= 5:
            best_title = max(best_title, title_agreement(picture, reference))
        found, count = trail_colours(picture)
        if len(found) >= 4 and count >= 2000 and shots_taken >= 2:
            break
        time.sleep(0.05)
    print(f"title agreement {best_title:.3f}; trail: {len(found)} colours, {count} pixels")
    check(best_title >= 0.8, f"the title is not at row 12, column 35 (agreement {best_title:.3f})")
    check(black_around(shot, left, top, W * scale, H * scale), "the border around the picture is not black")
    check(blocks_uniform(shot, left, top, scale), "the picture is not scaled by whole pixel blocks")
    faults = mirror_faults(picture)
    check(faults == 0, f"{faults} pixels away from the text are not mirror-symmetric")
    check(picture.rgb != first.rgb, "the picture did not change")
    return shot
