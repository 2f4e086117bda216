// Where the picture goes on the page, so that it is never cut: on as many
// whole device pixels per screen pixel as fit (as the desktop program scales
// it), or, on dense screens (2 or more device pixels per CSS pixel) where a
// whole factor would leave much of the page empty, filling the page's width
// or height with nearest-pixel scaling, whose uneven steps are too small to
// see there. A picture smaller than the screen, shrunk by the module to fit
// the page's device pixels, is shown pixel for pixel.
'use strict';

// How much smaller than filling the page a whole factor may leave the
// picture on a dense screen before it fills the page instead.
const WHOLE_FACTOR_SLACK = 0.1;

// The page has areaWidth x areaHeight CSS pixels of `ratio` device pixels
// each; the canvas has pictureWidth x pictureHeight pixels of its own.
// Returns the page's device pixels (deviceWidth, deviceHeight), the whole
// factor the picture is shown at (factor; 1 where it fills the page or is
// shrunk) and the canvas's place and size in CSS pixels (left, top, width,
// height), all whole device pixels.
function placePicture(areaWidth, areaHeight, ratio, pictureWidth, pictureHeight) {
  const deviceWidth = Math.max(1, Math.floor(areaWidth * ratio));
  const deviceHeight = Math.max(1, Math.floor(areaHeight * ratio));
  const fill = Math.min(deviceWidth / pictureWidth, deviceHeight / pictureHeight);
  const whole = Math.floor(fill);
  // Below 1 only for a moment: the module shrinks the picture at its next frame.
  const scale = whole < 1 || (ratio >= 2 && whole < fill * (1 - WHOLE_FACTOR_SLACK)) ? fill : whole;
  const width = Math.min(deviceWidth, Math.round(pictureWidth * scale));
  const height = Math.min(deviceHeight, Math.round(pictureHeight * scale));
  return {
    deviceWidth,
    deviceHeight,
    factor: scale === whole && whole >= 1 ? whole : 1,
    left: Math.floor((deviceWidth - width) / 2) / ratio,
    top: Math.floor((deviceHeight - height) / 2) / ratio,
    width: width / ratio,
    height: height / ratio,
  };
}
