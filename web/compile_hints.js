//# allFunctionsCalledOnLoad
// (Put first in spellbattle.js: the browser compiles the runtime script's functions on the
// thread that streams it in, rather than each one on the page's thread at its first call;
// nearly all of them run at start-up.)
