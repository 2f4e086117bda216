// The seed a visitor asks for in the page's address: ?seed=S or #seed=S,
// S a whole number from 0 to 65535, the run that lumivex-record --seed S
// records. Anything else named like a seed (given twice, in other letters,
// with a value that is not such a number, or a name such as '/seed' or
// '!seed' that routers and hash-bang addresses write) is refused in one
// sentence rather than silently replaced by the clock's seed.
'use strict';

// How much of what was given the refusal quotes, in characters.
const SEED_QUOTED_MAX = 40;

// A name meant as a seed: one that begins with 'seed' in any case, or ends
// with it after punctuation ('/seed', '!seed', 'app.seed').
function namesSeed(name) {
  return /^\s*seed/i.test(name) || /[\p{P}\p{S}\s]seed\s*$/iu.test(name);
}

// What was given, as the sentence quotes it: on one line (control and line
// separating characters written as the address escapes them) and at most
// SEED_QUOTED_MAX characters, cut with an ellipsis.
function quotedSeed(text) {
  const chars = [...text];
  const shown = chars.slice(0, SEED_QUOTED_MAX)
    .map((c) => (/[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/u.test(c) ? encodeURIComponent(c) : c));
  return shown.join('') + (chars.length > SEED_QUOTED_MAX ? '…' : '');
}

// search and hash as location has them ('?seed=7', '#seed=7', or '').
// Returns { seed: null } when no seed is asked for, { seed: S }, or
// { error: the sentence to show }.
function seedOfAddress(search, hash) {
  const given = [];
  for (const [mark, text] of [['?', search.replace(/^\?/, '')], ['#', hash.replace(/^#/, '')]]) {
    const named = [...new URLSearchParams(text)].filter(([name]) => namesSeed(name));
    if (named.length > 0) given.push({ mark, named });
  }
  if (given.length === 0) return { seed: null };
  if (given.length === 1 && given[0].named.length === 1) {
    const [name, value] = given[0].named[0];
    if (name === 'seed' && /^[0-9]{1,5}$/.test(value) && Number(value) <= 65535) return { seed: Number(value) };
  }
  const written = given.map(({ mark, named }) => mark + named.map(([name, value]) => `${name}=${value}`).join('&'));
  return {
    error: 'Lumivex: the seed must be a whole number from 0 to 65535, given once as ?seed=S or #seed=S, '
           + `not '${quotedSeed(written.join(''))}'.`,
  };
}
