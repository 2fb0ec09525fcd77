// Draws the pictures of the sample site (site/www/img) from the drawings below: Chromium
// renders each one, ImageMagick turns the ones that must be GIF or JPEG into those.
// Run by hand after changing a drawing:  node tests/browser/draw-pictures.js
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');

const OUT = path.resolve(__dirname, '../../site/www/img');
const INK = '#2b1d12', CINNABAR = '#a8322d', JADE = '#2f7d62', GOLD = '#d9b46a', PAPER = '#fbf3de';

const svg = (w, h, body, defs = '') =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">` +
  `<defs>${defs}</defs>${body}</svg>`;

// ------------------------------------------------------------------ faces

// A face: background disc, robe, head, hair and the features of one character.
function face(o) {
  const skin = o.skin || '#f1d2b0';
  const hair = o.hair || '#241a14';
  let back = '', front = '', extra = '';
  switch (o.style) {
    case 'topknot':
      back = `<ellipse cx="32" cy="26" rx="14" ry="14" fill="${hair}"/>`;
      front = `<path d="M18 26 Q20 13 32 13 Q44 13 46 26 Q40 19 32 19 Q24 19 18 26Z" fill="${hair}"/>` +
              `<circle cx="32" cy="10" r="5" fill="${hair}"/><rect x="29" y="8" width="6" height="2" fill="${GOLD}"/>`;
      break;
    case 'long':
      back = `<path d="M16 26 Q16 12 32 12 Q48 12 48 26 L50 50 L14 50Z" fill="${hair}"/>`;
      front = `<path d="M18 27 Q19 14 32 14 Q45 14 46 27 Q40 20 32 21 Q24 20 18 27Z" fill="${hair}"/>`;
      break;
    case 'band':
      back = `<ellipse cx="32" cy="26" rx="14" ry="14" fill="${hair}"/>` +
             `<path d="M44 22 L54 30 L50 32 L44 26Z" fill="${o.band || CINNABAR}"/>`;
      front = `<path d="M18 26 Q20 13 32 13 Q44 13 46 26 Q40 19 32 19 Q24 19 18 26Z" fill="${hair}"/>` +
              `<rect x="18" y="20" width="28" height="4" rx="2" fill="${o.band || CINNABAR}"/>`;
      break;
    case 'hat':
      front = `<path d="M8 22 L32 7 L56 22 Q32 27 8 22Z" fill="#c9a86a" stroke="#8c6d3a" stroke-width="1"/>` +
              `<path d="M14 21 L32 10 L50 21" fill="none" stroke="#a5844a" stroke-width="1"/>`;
      back = `<ellipse cx="32" cy="27" rx="13" ry="12" fill="${hair}"/>`;
      break;
    case 'monk':
      front = Array.from({ length: 6 }, (_, i) =>
        `<circle cx="${26 + (i % 3) * 6}" cy="${15 + Math.floor(i / 3) * 4}" r="1" fill="#b78a66"/>`).join('');
      break;
    case 'bun':
      back = `<path d="M17 28 Q16 13 32 13 Q48 13 47 28 L47 40 L17 40Z" fill="${hair}"/>` +
             `<circle cx="32" cy="10" r="7" fill="${hair}"/>`;
      front = `<path d="M18 27 Q20 15 32 15 Q44 15 46 27 Q42 20 32 20 Q22 20 18 27Z" fill="${hair}"/>` +
              `<path d="M22 8 L44 13" stroke="${o.pin || GOLD}" stroke-width="2" stroke-linecap="round"/>` +
              `<circle cx="44" cy="13" r="2.2" fill="${o.pin || CINNABAR}"/>`;
      break;
    case 'twin':
      back = `<path d="M17 28 Q16 13 32 13 Q48 13 47 28 L47 38 L17 38Z" fill="${hair}"/>` +
             `<circle cx="17" cy="15" r="6" fill="${hair}"/><circle cx="47" cy="15" r="6" fill="${hair}"/>`;
      front = `<path d="M18 27 Q20 15 32 15 Q44 15 46 27 Q40 19 32 21 Q24 19 18 27Z" fill="${hair}"/>` +
              `<circle cx="17" cy="15" r="2" fill="${o.pin || CINNABAR}"/><circle cx="47" cy="15" r="2" fill="${o.pin || CINNABAR}"/>`;
      break;
    case 'veil':
      back = `<path d="M15 30 Q15 11 32 11 Q49 11 49 30 L51 52 L13 52Z" fill="${hair}"/>`;
      front = `<path d="M18 27 Q20 14 32 14 Q44 14 46 27 Q40 20 32 20 Q24 20 18 27Z" fill="${hair}"/>` +
              `<path d="M19 33 Q32 38 45 33 L44 44 Q32 48 20 44Z" fill="${o.veil || '#e9e2f0'}" opacity=".9"/>`;
      break;
    case 'hood':
      back = `<path d="M12 40 Q10 8 32 8 Q54 8 52 40Z" fill="${o.hood || '#5b5b63'}"/>`;
      front = `<path d="M16 30 Q17 12 32 12 Q47 12 48 30 Q46 17 32 17 Q18 17 16 30Z" fill="${o.hood || '#5b5b63'}"/>`;
      break;
  }
  const female = o.female;
  const brows = o.fierce
    ? `<path d="M22 25 L29 27 M42 25 L35 27" stroke="${INK}" stroke-width="1.8" stroke-linecap="round"/>`
    : `<path d="M22 25.5 Q25.5 24 29 25.5 M35 25.5 Q38.5 24 42 25.5" stroke="${INK}" stroke-width="${female ? 1 : 1.5}" fill="none" stroke-linecap="round"/>`;
  const eyes = o.closed
    ? `<path d="M23 30 Q26 32 29 30 M35 30 Q38 32 41 30" stroke="${INK}" stroke-width="1.4" fill="none" stroke-linecap="round"/>`
    : `<ellipse cx="26" cy="30" rx="${female ? 1.9 : 1.6}" ry="${female ? 2.2 : 1.8}" fill="${INK}"/>` +
      `<ellipse cx="38" cy="30" rx="${female ? 1.9 : 1.6}" ry="${female ? 2.2 : 1.8}" fill="${INK}"/>` +
      (female ? `<circle cx="26.6" cy="29.2" r=".6" fill="#fff"/><circle cx="38.6" cy="29.2" r=".6" fill="#fff"/>` : '');
  const blush = female ? `<ellipse cx="22.5" cy="35" rx="2.6" ry="1.4" fill="#f29a8e" opacity=".55"/>` +
                         `<ellipse cx="41.5" cy="35" rx="2.6" ry="1.4" fill="#f29a8e" opacity=".55"/>` : '';
  const mouth = o.veil ? '' : o.smile
    ? `<path d="M28 38 Q32 41.5 36 38" stroke="${female ? '#b5302b' : '#7a3b2a'}" stroke-width="1.6" fill="none" stroke-linecap="round"/>`
    : `<path d="M29 38.5 L35 38.5" stroke="#7a3b2a" stroke-width="1.5" stroke-linecap="round"/>`;
  const beard = o.beard === 'long'
    ? `<path d="M25 39 Q32 56 39 39 Q36 44 32 44 Q28 44 25 39Z" fill="${o.beardColor || hair}"/>` +
      `<path d="M26 37 Q32 35 38 37" stroke="${o.beardColor || hair}" stroke-width="1.6" fill="none"/>`
    : o.beard === 'short'
      ? `<path d="M24 37 Q32 47 40 37 Q38 43 32 43.5 Q26 43 24 37Z" fill="${o.beardColor || hair}"/>`
      : o.beard === 'mustache'
        ? `<path d="M26 37 Q29 35 32 36.5 Q35 35 38 37 Q35 36.8 32 37.6 Q29 36.8 26 37Z" fill="${o.beardColor || hair}"/>`
        : '';
  if (o.scar) extra += `<path d="M39 22 L43 33" stroke="#b0524a" stroke-width="1.2"/>`;
  if (o.dot) extra += `<circle cx="32" cy="21" r="1.3" fill="${CINNABAR}"/>`;
  const robe = `<path d="M8 64 Q10 47 24 44 L32 52 L40 44 Q54 47 56 64Z" fill="${o.robe}"/>` +
               `<path d="M24 44 L32 56 L40 44" fill="none" stroke="${o.trim || GOLD}" stroke-width="2"/>`;
  return svg(64, 64,
    `<clipPath id="c"><circle cx="32" cy="32" r="31"/></clipPath>` +
    `<g clip-path="url(#c)"><rect width="64" height="64" fill="${o.bg}"/>` +
    `<circle cx="32" cy="70" r="40" fill="#ffffff" opacity=".12"/>` +
    back + robe + `<rect x="28" y="36" width="8" height="10" fill="${skin}"/>` +
    `<ellipse cx="32" cy="30" rx="13" ry="14" fill="${skin}"/>` +
    front + brows + eyes + blush + mouth + beard + extra + `</g>` +
    `<circle cx="32" cy="32" r="31" fill="none" stroke="${GOLD}" stroke-width="2"/>`);
}

const FACES = {
  '1': { bg: '#cfe3d8', robe: '#2f7d62', style: 'topknot', smile: true },
  '2': { bg: '#f1d9c9', robe: '#a8322d', style: 'bun', female: true, smile: true },
  '3': { bg: '#d9d3ea', robe: '#34325e', style: 'band', fierce: true, beard: 'short', band: '#1f4e8c' },
  '4': { bg: '#f5e2b8', robe: '#b07a1c', style: 'twin', female: true, smile: true, pin: '#2f7d62' },
  '5': { bg: '#e6dcc9', robe: '#7a5b3c', style: 'monk', skin: '#efcda6', closed: true, smile: true, trim: CINNABAR },
  '6': { bg: '#e8d3e6', robe: '#7a3d8f', style: 'long', female: true },
  '7': { bg: '#d2e0ec', robe: '#24364f', style: 'hat', fierce: true, scar: true },
  '8': { bg: '#f4d4d0', robe: '#c0463f', style: 'veil', female: true, veil: '#f6e9ee' },
  '9': { bg: '#e5e0d2', robe: '#e9e4d6', style: 'topknot', hair: '#d9d6cf', beard: 'long', beardColor: '#e8e6e1', closed: true, trim: '#8c8c8c' },
  '10': { bg: '#d4e8e0', robe: '#3c8f7a', style: 'bun', female: true, pin: '#1f4e8c', dot: true, smile: true },
  '11': { bg: '#efd9bf', robe: '#5a3a22', style: 'band', beard: 'mustache', band: '#d9b46a', smile: true },
  '12': { bg: '#dfe6f3', robe: '#3b5b9c', style: 'long', female: true, hair: '#3a2418', smile: true },
  '13': { bg: '#e9d8c4', robe: '#2b1d12', style: 'hat', beard: 'short', beardColor: '#3a2c20' },
  '14': { bg: '#f2dfe9', robe: '#e07a9c', style: 'twin', female: true, pin: '#f6dc9a', closed: true, smile: true },
  '15': { bg: '#dae3cf', robe: '#56703a', style: 'topknot', fierce: true, beard: 'mustache' },
  '16': { bg: '#e6e1ef', robe: '#4b3a6e', style: 'veil', female: true, hair: '#151020', veil: '#d8d0ea' },
  // Guests: a traveller whose face the hood keeps in shadow.
  '01': { bg: '#d9d6d0', robe: '#6f6c66', style: 'hood', hood: '#58565c', skin: '#d8c2ad', smile: true, trim: '#a9a39a' }
};

// ------------------------------------------------------------------ the game's marks

const jadeDisc = (r, cx, cy) =>
  `<circle cx="${cx}" cy="${cy}" r="${r}" fill="url(#jade)" stroke="#154536" stroke-width="${r / 14}"/>` +
  `<circle cx="${cx}" cy="${cy}" r="${r * 0.36}" fill="#1b1410" stroke="#154536" stroke-width="${r / 18}"/>` +
  Array.from({ length: 12 }, (_, i) => {
    const a = i * Math.PI / 6, rr = r * 0.68;
    return `<circle cx="${(cx + rr * Math.cos(a)).toFixed(1)}" cy="${(cy + rr * Math.sin(a)).toFixed(1)}" r="${(r * 0.07).toFixed(1)}" fill="#8fd3b4" opacity=".75"/>`;
  }).join('') +
  `<ellipse cx="${cx - r * 0.35}" cy="${cy - r * 0.55}" rx="${r * 0.3}" ry="${r * 0.12}" fill="#fff" opacity=".35" transform="rotate(-30 ${cx - r * 0.35} ${cy - r * 0.55})"/>`;
const jadeGradient = `<radialGradient id="jade" cx="40%" cy="35%" r="70%"><stop offset="0" stop-color="#8fe0bd"/>` +
  `<stop offset=".55" stop-color="#3a9c78"/><stop offset="1" stop-color="#1e5a46"/></radialGradient>`;

const logo = svg(88, 88,
  `<path d="M44 2 L44 14" stroke="${CINNABAR}" stroke-width="3"/>` +
  `<circle cx="44" cy="14" r="4" fill="${GOLD}"/>` + jadeDisc(34, 44, 50), jadeGradient);

const favicon = svg(32, 32, jadeDisc(14, 16, 16), jadeGradient);

function ridge(w, h, base, amp, seed, color, opacity = 1) {
  let d = `M0 ${h} L0 ${base}`;
  for (let x = 0; x <= w; x += 10) {
    const y = base - amp * (0.55 * Math.sin((x + seed) / 97) + 0.3 * Math.sin((x + seed * 3) / 41) + 0.15 * Math.sin((x + seed * 7) / 17));
    d += ` L${x} ${y.toFixed(1)}`;
  }
  return `<path d="${d} L${w} ${h}Z" fill="${color}" opacity="${opacity}"/>`;
}

const skyDefs = (id, top, bottom) =>
  `<linearGradient id="${id}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${top}"/><stop offset="1" stop-color="${bottom}"/></linearGradient>`;

const banner = svg(900, 68,
  `<rect width="900" height="68" fill="url(#sky)"/>` +
  ridge(900, 68, 44, 16, 10, '#3c2e22') + ridge(900, 68, 54, 12, 200, '#2b2018') + ridge(900, 68, 64, 6, 90, '#1f1712') +
  `<rect width="900" height="68" fill="url(#fade)"/>`,
  skyDefs('sky', '#2c2119', '#4a3627') +
  `<linearGradient id="fade" x1="0" y1="0" x2="1" y2="0"><stop offset=".45" stop-color="#231a14" stop-opacity="0"/><stop offset="1" stop-color="#231a14"/></linearGradient>`);

const mountains = svg(1600, 900,
  `<rect width="1600" height="900" fill="url(#sky)"/>` +
  `<circle cx="1180" cy="190" r="86" fill="url(#moon)"/>` +
  `<circle cx="1180" cy="190" r="150" fill="#f6e2b0" opacity=".07"/>` +
  ridge(1600, 900, 520, 150, 40, '#4b3b2f', 0.9) +
  `<rect y="520" width="1600" height="120" fill="#d8c7a4" opacity=".07"/>` +
  ridge(1600, 900, 640, 120, 400, '#3a2d23', 0.95) +
  ridge(1600, 900, 760, 90, 900, '#2a2019') +
  ridge(1600, 900, 860, 50, 1500, '#1c1511') +
  // a pavilion on the near ridge, at the left edge that the page leaves free
  `<g transform="translate(150 690)" fill="#15100c"><path d="M-46 0 L0 -30 L46 0 L36 0 L0 -20 L-36 0Z"/>` +
  `<rect x="-30" y="0" width="60" height="5"/><rect x="-26" y="5" width="4" height="30"/><rect x="22" y="5" width="4" height="30"/>` +
  `<path d="M-34 -12 L0 -40 L34 -12 L26 -12 L0 -32 L-26 -12Z"/><path d="M-74 110 Q-64 50 -32 38 L34 38 Q62 52 80 110Z"/></g>` +
  // wild geese crossing the moon's light
  `<g stroke="#1c140f" stroke-width="2.5" fill="none">` + [[1330, 330], [1362, 346], [1392, 362], [1300, 346], [1272, 362]].map(([x, y]) =>
    `<path d="M${x - 10} ${y - 4} Q${x - 4} ${y - 7} ${x} ${y} Q${x + 4} ${y - 7} ${x + 10} ${y - 4}"/>`).join('') + `</g>`,
  skyDefs('sky', '#1d1620', '#6b5440') +
  `<radialGradient id="moon" cx="45%" cy="40%" r="60%"><stop offset="0" stop-color="#fff6dc"/><stop offset="1" stop-color="#e9cf95"/></radialGradient>`);

// ------------------------------------------------------------------ icons

const tile = (body, bg = PAPER) => svg(48, 48,
  `<rect x="1" y="1" width="46" height="46" rx="10" fill="${bg}" stroke="${GOLD}" stroke-width="2"/>` + body);

const room1 = tile( // the hall: a red lantern under the eaves
  `<path d="M6 16 L24 7 L42 16 L38 16 L24 10 L10 16Z" fill="${INK}"/>` +
  `<path d="M24 16 L24 20" stroke="${INK}" stroke-width="1.5"/>` +
  `<ellipse cx="24" cy="29" rx="9" ry="10" fill="${CINNABAR}"/>` +
  `<path d="M18 29 L30 29 M24 19 L24 39" stroke="#e2725e" stroke-width="1"/>` +
  `<rect x="20" y="18.5" width="8" height="2.5" fill="${GOLD}"/><rect x="20" y="37.5" width="8" height="2.5" fill="${GOLD}"/>` +
  `<path d="M24 40 L24 45" stroke="${GOLD}" stroke-width="2"/>`);

const room2 = tile( // the village: a thatched hut and a tree
  `<path d="M6 26 L19 13 L32 26Z" fill="#b58a35"/><rect x="9" y="26" width="20" height="14" fill="#7a5b3c"/>` +
  `<rect x="16" y="31" width="6" height="9" fill="${INK}"/>` +
  `<rect x="35" y="28" width="3" height="12" fill="#5a3a22"/><circle cx="36.5" cy="23" r="8" fill="${JADE}"/>` +
  `<path d="M4 40 L44 40" stroke="${INK}" stroke-width="2"/>`);

const room3 = tile( // the arena: crossed swords over the ring
  `<rect x="7" y="34" width="34" height="6" fill="${CINNABAR}"/><rect x="10" y="40" width="28" height="3" fill="${INK}"/>` +
  `<g stroke-linecap="round"><path d="M12 8 L34 30" stroke="#9aa4ad" stroke-width="3"/><path d="M36 8 L14 30" stroke="#9aa4ad" stroke-width="3"/>` +
  `<path d="M29 31 L36 24 M19 31 L12 24" stroke="${GOLD}" stroke-width="3"/></g>`);

const sword = tile(
  `<g transform="rotate(45 24 24)"><path d="M22 4 L26 4 L26 32 L24 36 L22 32Z" fill="#c7ced4" stroke="#6b7780"/>` +
  `<rect x="15" y="32" width="18" height="3" rx="1.5" fill="${GOLD}"/><rect x="22.5" y="35" width="3" height="8" fill="${INK}"/>` +
  `<circle cx="24" cy="44.5" r="2.2" fill="${CINNABAR}"/></g>`);

const flag = tile(
  `<rect x="11" y="6" width="3" height="36" fill="${INK}"/>` +
  `<path d="M14 8 L40 8 L34 16 L40 24 L14 24Z" fill="${CINNABAR}"/>` +
  `<circle cx="24" cy="16" r="5" fill="none" stroke="${GOLD}" stroke-width="2"/>` +
  `<path d="M8 42 L17 42" stroke="${INK}" stroke-width="3"/>`);

const sealOk = svg(48, 48,
  `<circle cx="24" cy="24" r="21" fill="${JADE}" stroke="#1e5a46" stroke-width="2"/>` +
  `<circle cx="24" cy="24" r="16.5" fill="none" stroke="#bfe8d6" stroke-width="1.2" opacity=".7"/>` +
  `<path d="M14 25 L21 32 L34 16" stroke="#fff" stroke-width="4.5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>`);

const sealNo = svg(48, 48,
  `<rect x="4" y="4" width="40" height="40" rx="5" fill="${CINNABAR}" stroke="#7a2420" stroke-width="2"/>` +
  `<rect x="8" y="8" width="32" height="32" rx="3" fill="none" stroke="#f3c2b8" stroke-width="1.2" opacity=".7"/>` +
  `<path d="M16 16 L32 32 M32 16 L16 32" stroke="#fff" stroke-width="4.5" stroke-linecap="round"/>`);

const seal = svg(48, 48,
  `<rect x="4" y="4" width="40" height="40" rx="5" fill="${CINNABAR}" stroke="#7a2420" stroke-width="2"/>` +
  `<rect x="8" y="8" width="32" height="32" rx="3" fill="none" stroke="#f3c2b8" stroke-width="1.2" opacity=".7"/>` +
  `<circle cx="24" cy="24" r="7" fill="none" stroke="#fff" stroke-width="3.5"/><circle cx="24" cy="24" r="1.8" fill="#fff"/>`);

// Pictures that the room's lines name: letter, dice cup, horse, eye, the dice faces.
const msg = svg(24, 24,
  `<rect x="3" y="5" width="18" height="14" rx="2" fill="${PAPER}" stroke="${INK}" stroke-width="1.5"/>` +
  `<path d="M3.5 6 L12 13 L20.5 6" fill="none" stroke="${INK}" stroke-width="1.5"/>` +
  `<circle cx="17" cy="16" r="3.2" fill="${CINNABAR}"/>`);

const diceCup = svg(32, 32,
  `<path d="M7 6 L25 6 L28 28 L4 28Z" fill="#8b4a22" stroke="${INK}" stroke-width="1.5"/>` +
  `<path d="M6 12 L26 12 M5 20 L27 20" stroke="${GOLD}" stroke-width="2"/>` +
  `<ellipse cx="16" cy="6" rx="9" ry="2.5" fill="#5a2e14" stroke="${INK}"/>`);

const horse = svg(32, 32,
  `<path d="M8 28 L10 17 Q9 9 15 5 L16 2 L18 5 Q24 6 27 13 L28 17 Q27 19 24 18 L20 15 L21 28Z" fill="#7a4a24" stroke="${INK}" stroke-width="1.2"/>` +
  `<path d="M15 5 Q11 9 11 16 L9 22 Q8 14 12 8Z" fill="${INK}"/>` +
  `<circle cx="21" cy="10" r="1.3" fill="${INK}"/>`);

const eye = svg(32, 32,
  `<rect width="32" height="32" fill="${PAPER}"/>` +
  `<path d="M3 16 Q16 4 29 16 Q16 28 3 16Z" fill="#fff" stroke="${INK}" stroke-width="1.8"/>` +
  `<circle cx="16" cy="16" r="6" fill="${JADE}"/><circle cx="16" cy="16" r="2.8" fill="${INK}"/><circle cx="17.5" cy="14.3" r="1.2" fill="#fff"/>`);

const PIPS = { 1: [[16, 16]], 2: [[10, 10], [22, 22]], 3: [[9, 9], [16, 16], [23, 23]],
  4: [[10, 10], [22, 10], [10, 22], [22, 22]], 5: [[9, 9], [23, 9], [16, 16], [9, 23], [23, 23]],
  6: [[10, 8], [22, 8], [10, 16], [22, 16], [10, 24], [22, 24]] };
// As on dice of the game's lands, the one and the four are red.
const die = n => svg(32, 32,
  `<rect x="2" y="2" width="28" height="28" rx="6" fill="#fffaf0" stroke="${INK}" stroke-width="1.5"/>` +
  PIPS[n].map(([x, y]) => `<circle cx="${x}" cy="${y}" r="${n === 1 ? 5 : 2.7}" fill="${n === 1 || n === 4 ? CINNABAR : INK}"/>`).join(''));

// Talk pictures a player may send with a line.
const emote = (body) => svg(24, 24, `<circle cx="12" cy="12" r="11" fill="#f6d27a" stroke="#b5862a"/>` + body);
const EMOTES = {
  e1: emote(`<path d="M7 10 Q8.5 9 10 10 M14 10 Q15.5 9 17 10" stroke="${INK}" fill="none" stroke-width="1.2"/>` + // a salute
    `<rect x="7" y="14" width="10" height="6" rx="2.5" fill="#e8b55a" stroke="#9a6a12"/><path d="M12 14 L12 20" stroke="#9a6a12"/>`),
  e2: emote(`<path d="M6.5 9.5 L9.5 8 M17.5 9.5 L14.5 8" stroke="${INK}" stroke-width="1.3"/>` + // laughing
    `<path d="M6 12 Q12 21 18 12Z" fill="#7a2a1f"/><path d="M8 13 Q12 16 16 13" fill="#f29a8e"/>`),
  e3: emote(`<path d="M7 10 L10 11 M17 10 L14 11" stroke="${INK}" stroke-width="1.3"/>` + // tears
    `<path d="M8 17 Q12 14 16 17" stroke="${INK}" fill="none" stroke-width="1.3"/>` +
    `<path d="M8 12 Q6.5 16 8 17 Q9.5 16 8 12Z M16 12 Q14.5 16 16 17 Q17.5 16 16 12Z" fill="#5aa9e6"/>`),
  e4: svg(24, 24, `<circle cx="12" cy="12" r="11" fill="#e6644d" stroke="#9a2a1f"/>` + // anger
    `<path d="M6 8 L10 10 M18 8 L14 10" stroke="${INK}" stroke-width="1.6"/><circle cx="8.5" cy="12" r="1.3" fill="${INK}"/><circle cx="15.5" cy="12" r="1.3" fill="${INK}"/>` +
    `<path d="M8 18 Q12 15 16 18" stroke="${INK}" fill="none" stroke-width="1.5"/>`),
  e5: svg(24, 24, `<path d="M5 6 L19 6 L17 14 Q12 17 7 14Z" fill="#e9e2c8" stroke="${INK}"/>` + // wine
    `<path d="M6 8 L18 8 L17 12 Q12 14 7 12Z" fill="#c2452d"/><path d="M12 15.5 L12 20 M8 21 L16 21" stroke="${INK}" stroke-width="1.5"/>`),
  e6: svg(24, 24, `<path d="M12 13 Q11 18 12 23" stroke="${JADE}" stroke-width="1.6" fill="none"/>` + // a flower
    `<path d="M12 17 Q15 15 17 17 Q14 19 12 17Z" fill="${JADE}"/>` +
    [0, 72, 144, 216, 288].map(a => `<ellipse cx="12" cy="5.5" rx="3" ry="4.2" fill="#e8739a" transform="rotate(${a} 12 9.5)"/>`).join('') +
    `<circle cx="12" cy="9.5" r="2.4" fill="${GOLD}"/>`)
};

// ------------------------------------------------------------------ output

const PICTURES = [
  ['logo.png', logo], ['favicon.png', favicon], ['banner.png', banner], ['mountains.jpg', mountains],
  ['room1.png', room1], ['room2.png', room2], ['room3.png', room3], ['sword.png', sword], ['banner-flag.png', flag],
  ['seal-ok.png', sealOk], ['seal-no.png', sealNo], ['seal.png', seal],
  ['msg.gif', msg], ['sz.gif', diceCup], ['horse.gif', horse], ['eye.jpg', eye],
  ...[1, 2, 3, 4, 5, 6].map(n => [`d${n}.gif`, die(n)]),
  ...Object.entries(EMOTES).map(([name, s]) => [`${name}.gif`, s]),
  ...Object.entries(FACES).map(([n, o]) => [`face/${n}.png`, face(o)])
];

(async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'jade-pictures-'));
  const browser = await chromium.launch({
    executablePath: process.env.JADE_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu']
  });
  try {
    const page = await browser.newPage();
    for (const [name, drawing] of PICTURES) {
      const [, w, h] = /width="(\d+)" height="(\d+)"/.exec(drawing);
      await page.setViewportSize({ width: Math.max(+w, 64), height: Math.max(+h, 64) });
      await page.setContent(`<html><body style="margin:0;background:transparent">${drawing}</body></html>`);
      const target = path.join(OUT, name);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      const ext = path.extname(name);
      const png = ext === '.png' ? target : path.join(tmp, path.basename(name, ext) + '.png');
      await page.locator('svg').screenshot({ path: png, omitBackground: ext !== '.jpg' });
      if (ext === '.gif') execFileSync('convert', [png, '-channel', 'A', '-threshold', '50%', '+channel', target]);
      if (ext === '.jpg') execFileSync('convert', [png, '-quality', '82', target]);
      console.log('drew', name);
    }
  } finally {
    await browser.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
})().catch(e => { console.error(e); process.exit(1); });
