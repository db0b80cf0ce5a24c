'use strict';
// Contrast ratios of computed CSS colours, as WCAG defines them. The page reports colours as
// rgb()/rgba() or, for the style sheet's palette, oklch(); both are turned into sRGB here.

// sRGB channel (0..1, gamma-encoded) to linear light.
const linear = (c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const encode = (c) => (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055);
const clip = (c) => Math.min(1, Math.max(0, c));

// A number of a colour function: "50%" is 0.5 (of `percentOf`), "none" is 0.
function component(text, percentOf = 1) {
  if (text === 'none') return 0;
  if (text.endsWith('%')) return (parseFloat(text) / 100) * percentOf;
  return parseFloat(text);
}

// oklch to gamma-encoded sRGB, clipped to the sRGB gamut.
function oklchToSrgb(l, c, hDeg) {
  const h = (hDeg * Math.PI) / 180;
  const a = c * Math.cos(h);
  const b = c * Math.sin(h);
  const l3 = (l + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m3 = (l - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s3 = (l - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3,
    -1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3,
    -0.0041960863 * l3 - 0.7034186147 * m3 + 1.707614701 * s3,
  ].map((v) => encode(clip(v)));
}

// { rgb: [r, g, b] gamma-encoded 0..1, alpha } of a computed colour; throws on a form it
// does not know, so that a test never compares a colour it misread.
function parseColor(text) {
  const match = /^(rgba?|oklch)\((.*)\)$/.exec(text.trim());
  if (!match) throw new Error(`unknown colour form: ${text}`);
  const [values, alphaText] = match[2].split('/').map((part) => part.trim());
  const parts = values.split(/[\s,]+/).filter(Boolean);
  let alpha = alphaText === undefined ? 1 : component(alphaText);
  if (match[1] === 'oklch') {
    const [l, c, h] = parts;
    return { rgb: oklchToSrgb(component(l), component(c, 0.4), component(h)), alpha };
  }
  if (parts.length === 4) alpha = component(parts[3]);
  return { rgb: parts.slice(0, 3).map((p) => component(p, 255) / 255), alpha };
}

// `front` drawn over the opaque `back`, as the page blends them.
function over(front, back) {
  return front.rgb.map((c, i) => c * front.alpha + back[i] * (1 - front.alpha));
}

const luminance = (rgb) => {
  const [r, g, b] = rgb.map(linear);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
};

// The contrast ratio (1 to 21) of colour `fg` over the opaque colour `bg`, both as the page
// reports them.
function contrast(fg, bg) {
  const back = parseColor(bg);
  if (back.alpha !== 1) throw new Error(`the background ${bg} is not opaque`);
  const a = luminance(over(parseColor(fg), back.rgb));
  const b = luminance(back.rgb);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

module.exports = { contrast, parseColor };
