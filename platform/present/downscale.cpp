#include "platform/present/downscale.hpp"

namespace vga {

namespace {

using Span = ShrinkSpan;

Span span_of(std::int32_t index, std::int32_t source, std::int32_t shown) {
  const std::int32_t start = index * source;
  const std::int32_t end = start + source;
  Span span;
  span.first = start / shown;
  span.last = (end - 1) / shown;
  if (span.first == span.last) {
    span.first_weight = span.last_weight = source;
  } else {
    span.first_weight = (span.first + 1) * shown - start;
    span.last_weight = end - span.last * shown;
  }
  return span;
}

std::int32_t weight_of(const Span& span, std::int32_t i, std::int32_t shown) {
  if (i == span.first) return span.first_weight;
  if (i == span.last) return span.last_weight;
  return shown;
}

constexpr int LANE = 21;
constexpr std::uint64_t LANE_MASK = (std::uint64_t{1} << LANE) - 1;

// One screen row's colours summed over each shown pixel's columns, weighted.
// Shown pixels left <= x < right only.
void shrink_row(const std::uint8_t* row, const Span* columns, std::int32_t width, std::int32_t left, std::int32_t right,
                const std::uint64_t (&packed)[COLORS], std::uint64_t* across) {
  for (std::int32_t x = left; x < right; ++x) {
    const Span& span = columns[x];
    std::uint64_t sum = static_cast<std::uint64_t>(span.first_weight) * packed[row[span.first] & 0x0F];
    if (span.last != span.first) {
      std::uint64_t whole = 0;
      for (std::int32_t sx = span.first + 1; sx < span.last; ++sx) whole += packed[row[sx] & 0x0F];
      sum += whole * static_cast<std::uint64_t>(width) +
             static_cast<std::uint64_t>(span.last_weight) * packed[row[span.last] & 0x0F];
    }
    across[x] = sum;
  }
}

// A colour's three channels in one word, 21 bits apart: a shown pixel's sum
// across one screen row is at most 255 * WIDTH in each, so they never carry.
void pack_registers(const std::uint32_t (&registers)[COLORS], std::uint64_t (&packed)[COLORS]) {
  for (int i = 0; i < COLORS; ++i) {
    packed[i] = red_of(registers[i]) | std::uint64_t{green_of(registers[i])} << LANE |
                std::uint64_t{blue_of(registers[i])} << (2 * LANE);
  }
}

// One screen row's sums across (packed), weighted down, into a shown pixel's.
void add_weighted(std::uint32_t (&sums)[3], std::uint64_t across, std::uint32_t weight) {
  sums[0] += weight * static_cast<std::uint32_t>(across & LANE_MASK);
  sums[1] += weight * static_cast<std::uint32_t>((across >> LANE) & LANE_MASK);
  sums[2] += weight * static_cast<std::uint32_t>(across >> (2 * LANE));
}

// A shown pixel's weights add up to WIDTH across and HEIGHT down; averages
// are rounded up.
std::uint32_t pixel_of_sums(const std::uint32_t (&sums)[3], PixelFormat format) {
  constexpr std::uint32_t total = static_cast<std::uint32_t>(WIDTH) * HEIGHT;
  return pack_pixel((sums[0] + total - 1) / total, (sums[1] + total - 1) / total, (sums[2] + total - 1) / total,
                    format);
}

}  // namespace

Size fit_screen(std::int32_t area_width, std::int32_t area_height) {
  if (area_width >= WIDTH && area_height >= HEIGHT) return Size{WIDTH, HEIGHT};
  Size size;
  if (area_width * HEIGHT <= area_height * WIDTH) {  // the width is the limit
    size.width = area_width;
    size.height = (area_width * HEIGHT * 2 + WIDTH) / (WIDTH * 2);
  } else {
    size.height = area_height;
    size.width = (area_height * WIDTH * 2 + HEIGHT) / (HEIGHT * 2);
  }
  if (size.width < 1) size.width = 1;
  if (size.height < 1) size.height = 1;
  return size;
}

Rect shrunk_place(std::int32_t width, std::int32_t height) {
  const Size size = fit_screen(width, height);
  const std::int32_t left = (width - size.width) / 2;
  const std::int32_t top = (height - size.height) / 2;
  return Rect{left, top, left + size.width, top + size.height};
}

Rect shrunk_rect(const Rect& rect, const Size& size) {
  return Rect{rect.left * size.width / WIDTH, rect.top * size.height / HEIGHT,
              (rect.right * size.width + WIDTH - 1) / WIDTH, (rect.bottom * size.height + HEIGHT - 1) / HEIGHT};
}

void downscale(const std::uint8_t* screen, const std::uint32_t (&registers)[COLORS], PixelFormat format,
               const PixelTarget& out) {
  downscale_part(screen, registers, format, Size{out.width, out.height}, Rect{0, 0, out.width, out.height}, out);
}

void downscale_part(const std::uint8_t* screen, const std::uint32_t (&registers)[COLORS], PixelFormat format,
                    const Size& size, const Rect& part, const PixelTarget& out) {
  const std::int32_t width = size.width;
  const std::int32_t height = size.height;
  const std::int32_t left = part.left;
  const std::int32_t right = part.right;
  if (left >= right) return;
  std::uint64_t packed[COLORS];
  pack_registers(registers, packed);
  Span columns[WIDTH];
  for (std::int32_t x = left; x < right; ++x) columns[x] = span_of(x, WIDTH, width);
  std::uint64_t across[WIDTH];   // one screen row shrunk across: the sums of `width` pixels
  std::int32_t row_across = -1;  // the screen row across holds
  std::uint32_t sums[WIDTH][3];
  for (std::int32_t y = part.top; y < part.bottom; ++y) {
    for (std::int32_t x = left; x < right; ++x) sums[x][0] = sums[x][1] = sums[x][2] = 0;
    const Span rows = span_of(y, HEIGHT, height);
    for (std::int32_t sy = rows.first; sy <= rows.last; ++sy) {
      if (sy != row_across) {  // a row shared with the shown row above is shrunk once
        shrink_row(screen + sy * WIDTH, columns, width, left, right, packed, across);
        row_across = sy;
      }
      const std::uint32_t weight = static_cast<std::uint32_t>(weight_of(rows, sy, height));
      for (std::int32_t x = left; x < right; ++x) add_weighted(sums[x], across[x], weight);
    }
    std::uint32_t* line = out.pixels + static_cast<std::int64_t>(y - part.top) * out.pitch;
    for (std::int32_t x = left; x < right; ++x) line[x - left] = pixel_of_sums(sums[x], format);
  }
}

void shrink_size(Shrink& shrink, const Size& size) {
  shrink.size = size;
  const std::int32_t factor = WIDTH / size.width;
  shrink.factor =
      factor <= MAX_WHOLE_FACTOR && size.width * factor == WIDTH && size.height * factor == HEIGHT ? factor : 0;
  for (std::int32_t x = 0; x < size.width; ++x) shrink.columns[x] = span_of(x, WIDTH, size.width);
  for (std::int32_t y = 0; y < size.height; ++y) shrink.rows[y] = span_of(y, HEIGHT, size.height);
}

void shrink_colours(Shrink& shrink, const std::uint32_t (&registers)[COLORS]) {
  pack_registers(registers, shrink.packed);
}

std::uint32_t shrink_pixel(const Shrink& shrink, const std::uint8_t* screen, PixelFormat format, std::int32_t x,
                           std::int32_t y) {
  if (shrink.factor != 0) {
    // Shrunk by a whole factor, every screen pixel weighs the same: the
    // average of the factor x factor pixels, rounded up, is what the
    // weighted sums give. A channel's sum stays within its lane.
    const std::int32_t factor = shrink.factor;
    const std::uint8_t* row = screen + y * factor * WIDTH + x * factor;
    if (factor == 2) {
      // Half the screen's size, the most common: the four pixels' sums,
      // whose averages rounded up are those of the weighted sums too.
      const std::uint64_t* packed = shrink.packed;
      const std::uint64_t four =
          packed[row[0] & 0x0F] + packed[row[1] & 0x0F] + packed[row[WIDTH] & 0x0F] + packed[row[WIDTH + 1] & 0x0F];
      const auto average = [four](int lane) {
        return (static_cast<std::uint32_t>((four >> (lane * LANE)) & LANE_MASK) + 3) / 4;
      };
      return pack_pixel(average(0), average(1), average(2), format);
    }
    std::uint64_t sum = 0;
    for (std::int32_t dy = 0; dy < factor; ++dy, row += WIDTH) {
      for (std::int32_t dx = 0; dx < factor; ++dx) sum += shrink.packed[row[dx] & 0x0F];
    }
    // Each pixel's weight in the weighted sums.
    const auto weight = static_cast<std::uint32_t>(WIDTH * HEIGHT / (factor * factor));
    std::uint32_t sums[3] = {0, 0, 0};
    add_weighted(sums, sum, weight);
    return pixel_of_sums(sums, format);
  }
  const Span& rows = shrink.rows[y];
  const Span* columns = &shrink.columns[x];
  // The same sums as downscale_part's, for one shown pixel: each of its
  // screen rows shrunk across, then weighted down.
  std::uint32_t sums[3] = {0, 0, 0};
  for (std::int32_t sy = rows.first; sy <= rows.last; ++sy) {
    std::uint64_t across;
    shrink_row(screen + sy * WIDTH, columns, shrink.size.width, 0, 1, shrink.packed, &across);
    add_weighted(sums, across, static_cast<std::uint32_t>(weight_of(rows, sy, shrink.size.height)));
  }
  return pixel_of_sums(sums, format);
}

void downscale_into(const std::uint8_t* screen, const std::uint32_t (&registers)[COLORS], PixelFormat format,
                    const PixelTarget& picture, const Rect& part) {
  if (rect_empty(part)) return;
  downscale_part(screen, registers, format, Size{picture.width, picture.height}, part,
                 pixel_target_part(picture, part.left, part.top, part.right - part.left, part.bottom - part.top));
}

}  // namespace vga
