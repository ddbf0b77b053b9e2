/*
 * Looks up ColorBrewer schemes in a plain text table. Each public lookup calls readTable(), which
 * splits the text at BREWER_STRING into Variant records, and then filters those records by scheme
 * name, by number of colours or by both. Nothing is cached between calls, so the text is parsed
 * anew each time and a changed BREWER_STRING takes effect at the next lookup. Callers get lists of
 * their own, and an unknown scheme or variant shows up as an empty list, not as an error.
 */
#include "vlmcolorbrewerpalette.h"

#include <QStringList>

// The ColorBrewer schemes (colours by Cynthia A. Brewer, Pennsylvania State University,
// Apache License 2.0): the diverging, single-hue, multi-hue sequential and qualitative
// schemes in all their published numbers of colours. One line a variant,
// "Name-count-colour colour ...", colours as #rrggbb. The library reads the table from
// this text (BREWER_STRING may point elsewhere).
static const char DEFAULT_BREWER_TABLE[] =
  "BrBG-3-#d8b365 #f5f5f5 #5ab4ac\n"
  "BrBG-4-#a6611a #dfc27d #80cdc1 #018571\n"
  "BrBG-5-#a6611a #dfc27d #f5f5f5 #80cdc1 #018571\n"
  "BrBG-6-#8c510a #d8b365 #f6e8c3 #c7eae5 #5ab4ac #01665e\n"
  "BrBG-7-#8c510a #d8b365 #f6e8c3 #f5f5f5 #c7eae5 #5ab4ac #01665e\n"
  "BrBG-8-#8c510a #bf812d #dfc27d #f6e8c3 #c7eae5 #80cdc1 #35978f #01665e\n"
  "BrBG-9-#8c510a #bf812d #dfc27d #f6e8c3 #f5f5f5 #c7eae5 #80cdc1 #35978f #01665e\n"
  "BrBG-10-#543005 #8c510a #bf812d #dfc27d #f6e8c3 #c7eae5 #80cdc1 #35978f #01665e #003c30\n"
  "BrBG-11-#543005 #8c510a #bf812d #dfc27d #f6e8c3 #f5f5f5 #c7eae5 #80cdc1 #35978f #01665e #003c30\n"
  "PiYG-3-#e9a3c9 #f7f7f7 #a1d76a\n"
  "PiYG-4-#d01c8b #f1b6da #b8e186 #4dac26\n"
  "PiYG-5-#d01c8b #f1b6da #f7f7f7 #b8e186 #4dac26\n"
  "PiYG-6-#c51b7d #e9a3c9 #fde0ef #e6f5d0 #a1d76a #4d9221\n"
  "PiYG-7-#c51b7d #e9a3c9 #fde0ef #f7f7f7 #e6f5d0 #a1d76a #4d9221\n"
  "PiYG-8-#c51b7d #de77ae #f1b6da #fde0ef #e6f5d0 #b8e186 #7fbc41 #4d9221\n"
  "PiYG-9-#c51b7d #de77ae #f1b6da #fde0ef #f7f7f7 #e6f5d0 #b8e186 #7fbc41 #4d9221\n"
  "PiYG-10-#8e0152 #c51b7d #de77ae #f1b6da #fde0ef #e6f5d0 #b8e186 #7fbc41 #4d9221 #276419\n"
  "PiYG-11-#8e0152 #c51b7d #de77ae #f1b6da #fde0ef #f7f7f7 #e6f5d0 #b8e186 #7fbc41 #4d9221 #276419\n"
  "PRGn-3-#af8dc3 #f7f7f7 #7fbf7b\n"
  "PRGn-4-#7b3294 #c2a5cf #a6dba0 #008837\n"
  "PRGn-5-#7b3294 #c2a5cf #f7f7f7 #a6dba0 #008837\n"
  "PRGn-6-#762a83 #af8dc3 #e7d4e8 #d9f0d3 #7fbf7b #1b7837\n"
  "PRGn-7-#762a83 #af8dc3 #e7d4e8 #f7f7f7 #d9f0d3 #7fbf7b #1b7837\n"
  "PRGn-8-#762a83 #9970ab #c2a5cf #e7d4e8 #d9f0d3 #a6dba0 #5aae61 #1b7837\n"
  "PRGn-9-#762a83 #9970ab #c2a5cf #e7d4e8 #f7f7f7 #d9f0d3 #a6dba0 #5aae61 #1b7837\n"
  "PRGn-10-#40004b #762a83 #9970ab #c2a5cf #e7d4e8 #d9f0d3 #a6dba0 #5aae61 #1b7837 #00441b\n"
  "PRGn-11-#40004b #762a83 #9970ab #c2a5cf #e7d4e8 #f7f7f7 #d9f0d3 #a6dba0 #5aae61 #1b7837 #00441b\n"
  "PuOr-3-#f1a340 #f7f7f7 #998ec3\n"
  "PuOr-4-#e66101 #fdb863 #b2abd2 #5e3c99\n"
  "PuOr-5-#e66101 #fdb863 #f7f7f7 #b2abd2 #5e3c99\n"
  "PuOr-6-#b35806 #f1a340 #fee0b6 #d8daeb #998ec3 #542788\n"
  "PuOr-7-#b35806 #f1a340 #fee0b6 #f7f7f7 #d8daeb #998ec3 #542788\n"
  "PuOr-8-#b35806 #e08214 #fdb863 #fee0b6 #d8daeb #b2abd2 #8073ac #542788\n"
  "PuOr-9-#b35806 #e08214 #fdb863 #fee0b6 #f7f7f7 #d8daeb #b2abd2 #8073ac #542788\n"
  "PuOr-10-#7f3b08 #b35806 #e08214 #fdb863 #fee0b6 #d8daeb #b2abd2 #8073ac #542788 #2d004b\n"
  "PuOr-11-#7f3b08 #b35806 #e08214 #fdb863 #fee0b6 #f7f7f7 #d8daeb #b2abd2 #8073ac #542788 #2d004b\n"
  "RdBu-3-#ef8a62 #f7f7f7 #67a9cf\n"
  "RdBu-4-#ca0020 #f4a582 #92c5de #0571b0\n"
  "RdBu-5-#ca0020 #f4a582 #f7f7f7 #92c5de #0571b0\n"
  "RdBu-6-#b2182b #ef8a62 #fddbc7 #d1e5f0 #67a9cf #2166ac\n"
  "RdBu-7-#b2182b #ef8a62 #fddbc7 #f7f7f7 #d1e5f0 #67a9cf #2166ac\n"
  "RdBu-8-#b2182b #d6604d #f4a582 #fddbc7 #d1e5f0 #92c5de #4393c3 #2166ac\n"
  "RdBu-9-#b2182b #d6604d #f4a582 #fddbc7 #f7f7f7 #d1e5f0 #92c5de #4393c3 #2166ac\n"
  "RdBu-10-#67001f #b2182b #d6604d #f4a582 #fddbc7 #d1e5f0 #92c5de #4393c3 #2166ac #053061\n"
  "RdBu-11-#67001f #b2182b #d6604d #f4a582 #fddbc7 #f7f7f7 #d1e5f0 #92c5de #4393c3 #2166ac #053061\n"
  "RdGy-3-#ef8a62 #ffffff #999999\n"
  "RdGy-4-#ca0020 #f4a582 #bababa #404040\n"
  "RdGy-5-#ca0020 #f4a582 #ffffff #bababa #404040\n"
  "RdGy-6-#b2182b #ef8a62 #fddbc7 #e0e0e0 #999999 #4d4d4d\n"
  "RdGy-7-#b2182b #ef8a62 #fddbc7 #ffffff #e0e0e0 #999999 #4d4d4d\n"
  "RdGy-8-#b2182b #d6604d #f4a582 #fddbc7 #e0e0e0 #bababa #878787 #4d4d4d\n"
  "RdGy-9-#b2182b #d6604d #f4a582 #fddbc7 #ffffff #e0e0e0 #bababa #878787 #4d4d4d\n"
  "RdGy-10-#67001f #b2182b #d6604d #f4a582 #fddbc7 #e0e0e0 #bababa #878787 #4d4d4d #1a1a1a\n"
  "RdGy-11-#67001f #b2182b #d6604d #f4a582 #fddbc7 #ffffff #e0e0e0 #bababa #878787 #4d4d4d #1a1a1a\n"
  "RdYlBu-3-#fc8d59 #ffffbf #91bfdb\n"
  "RdYlBu-4-#d7191c #fdae61 #abd9e9 #2c7bb6\n"
  "RdYlBu-5-#d7191c #fdae61 #ffffbf #abd9e9 #2c7bb6\n"
  "RdYlBu-6-#d73027 #fc8d59 #fee090 #e0f3f8 #91bfdb #4575b4\n"
  "RdYlBu-7-#d73027 #fc8d59 #fee090 #ffffbf #e0f3f8 #91bfdb #4575b4\n"
  "RdYlBu-8-#d73027 #f46d43 #fdae61 #fee090 #e0f3f8 #abd9e9 #74add1 #4575b4\n"
  "RdYlBu-9-#d73027 #f46d43 #fdae61 #fee090 #ffffbf #e0f3f8 #abd9e9 #74add1 #4575b4\n"
  "RdYlBu-10-#a50026 #d73027 #f46d43 #fdae61 #fee090 #e0f3f8 #abd9e9 #74add1 #4575b4 #313695\n"
  "RdYlBu-11-#a50026 #d73027 #f46d43 #fdae61 #fee090 #ffffbf #e0f3f8 #abd9e9 #74add1 #4575b4 #313695\n"
  "RdYlGn-3-#fc8d59 #ffffbf #91cf60\n"
  "RdYlGn-4-#d7191c #fdae61 #a6d96a #1a9641\n"
  "RdYlGn-5-#d7191c #fdae61 #ffffbf #a6d96a #1a9641\n"
  "RdYlGn-6-#d73027 #fc8d59 #fee08b #d9ef8b #91cf60 #1a9850\n"
  "RdYlGn-7-#d73027 #fc8d59 #fee08b #ffffbf #d9ef8b #91cf60 #1a9850\n"
  "RdYlGn-8-#d73027 #f46d43 #fdae61 #fee08b #d9ef8b #a6d96a #66bd63 #1a9850\n"
  "RdYlGn-9-#d73027 #f46d43 #fdae61 #fee08b #ffffbf #d9ef8b #a6d96a #66bd63 #1a9850\n"
  "RdYlGn-10-#a50026 #d73027 #f46d43 #fdae61 #fee08b #d9ef8b #a6d96a #66bd63 #1a9850 #006837\n"
  "RdYlGn-11-#a50026 #d73027 #f46d43 #fdae61 #fee08b #ffffbf #d9ef8b #a6d96a #66bd63 #1a9850 #006837\n"
  "Spectral-3-#fc8d59 #ffffbf #99d594\n"
  "Spectral-4-#d7191c #fdae61 #abdda4 #2b83ba\n"
  "Spectral-5-#d7191c #fdae61 #ffffbf #abdda4 #2b83ba\n"
  "Spectral-6-#d53e4f #fc8d59 #fee08b #e6f598 #99d594 #3288bd\n"
  "Spectral-7-#d53e4f #fc8d59 #fee08b #ffffbf #e6f598 #99d594 #3288bd\n"
  "Spectral-8-#d53e4f #f46d43 #fdae61 #fee08b #e6f598 #abdda4 #66c2a5 #3288bd\n"
  "Spectral-9-#d53e4f #f46d43 #fdae61 #fee08b #ffffbf #e6f598 #abdda4 #66c2a5 #3288bd\n"
  "Spectral-10-#9e0142 #d53e4f #f46d43 #fdae61 #fee08b #e6f598 #abdda4 #66c2a5 #3288bd #5e4fa2\n"
  "Spectral-11-#9e0142 #d53e4f #f46d43 #fdae61 #fee08b #ffffbf #e6f598 #abdda4 #66c2a5 #3288bd #5e4fa2\n"
  "Blues-3-#deebf7 #9ecae1 #3182bd\n"
  "Blues-4-#eff3ff #bdd7e7 #6baed6 #2171b5\n"
  "Blues-5-#eff3ff #bdd7e7 #6baed6 #3182bd #08519c\n"
  "Blues-6-#eff3ff #c6dbef #9ecae1 #6baed6 #3182bd #08519c\n"
  "Blues-7-#eff3ff #c6dbef #9ecae1 #6baed6 #4292c6 #2171b5 #084594\n"
  "Blues-8-#f7fbff #deebf7 #c6dbef #9ecae1 #6baed6 #4292c6 #2171b5 #084594\n"
  "Blues-9-#f7fbff #deebf7 #c6dbef #9ecae1 #6baed6 #4292c6 #2171b5 #08519c #08306b\n"
  "Greens-3-#e5f5e0 #a1d99b #31a354\n"
  "Greens-4-#edf8e9 #bae4b3 #74c476 #238b45\n"
  "Greens-5-#edf8e9 #bae4b3 #74c476 #31a354 #006d2c\n"
  "Greens-6-#edf8e9 #c7e9c0 #a1d99b #74c476 #31a354 #006d2c\n"
  "Greens-7-#edf8e9 #c7e9c0 #a1d99b #74c476 #41ab5d #238b45 #005a32\n"
  "Greens-8-#f7fcf5 #e5f5e0 #c7e9c0 #a1d99b #74c476 #41ab5d #238b45 #005a32\n"
  "Greens-9-#f7fcf5 #e5f5e0 #c7e9c0 #a1d99b #74c476 #41ab5d #238b45 #006d2c #00441b\n"
  "Greys-3-#f0f0f0 #bdbdbd #636363\n"
  "Greys-4-#f7f7f7 #cccccc #969696 #525252\n"
  "Greys-5-#f7f7f7 #cccccc #969696 #636363 #252525\n"
  "Greys-6-#f7f7f7 #d9d9d9 #bdbdbd #969696 #636363 #252525\n"
  "Greys-7-#f7f7f7 #d9d9d9 #bdbdbd #969696 #737373 #525252 #252525\n"
  "Greys-8-#ffffff #f0f0f0 #d9d9d9 #bdbdbd #969696 #737373 #525252 #252525\n"
  "Greys-9-#ffffff #f0f0f0 #d9d9d9 #bdbdbd #969696 #737373 #525252 #252525 #000000\n"
  "Oranges-3-#fee6ce #fdae6b #e6550d\n"
  "Oranges-4-#feedde #fdbe85 #fd8d3c #d94701\n"
  "Oranges-5-#feedde #fdbe85 #fd8d3c #e6550d #a63603\n"
  "Oranges-6-#feedde #fdd0a2 #fdae6b #fd8d3c #e6550d #a63603\n"
  "Oranges-7-#feedde #fdd0a2 #fdae6b #fd8d3c #f16913 #d94801 #8c2d04\n"
  "Oranges-8-#fff5eb #fee6ce #fdd0a2 #fdae6b #fd8d3c #f16913 #d94801 #8c2d04\n"
  "Oranges-9-#fff5eb #fee6ce #fdd0a2 #fdae6b #fd8d3c #f16913 #d94801 #a63603 #7f2704\n"
  "Purples-3-#efedf5 #bcbddc #756bb1\n"
  "Purples-4-#f2f0f7 #cbc9e2 #9e9ac8 #6a51a3\n"
  "Purples-5-#f2f0f7 #cbc9e2 #9e9ac8 #756bb1 #54278f\n"
  "Purples-6-#f2f0f7 #dadaeb #bcbddc #9e9ac8 #756bb1 #54278f\n"
  "Purples-7-#f2f0f7 #dadaeb #bcbddc #9e9ac8 #807dba #6a51a3 #4a1486\n"
  "Purples-8-#fcfbfd #efedf5 #dadaeb #bcbddc #9e9ac8 #807dba #6a51a3 #4a1486\n"
  "Purples-9-#fcfbfd #efedf5 #dadaeb #bcbddc #9e9ac8 #807dba #6a51a3 #54278f #3f007d\n"
  "Reds-3-#fee0d2 #fc9272 #de2d26\n"
  "Reds-4-#fee5d9 #fcae91 #fb6a4a #cb181d\n"
  "Reds-5-#fee5d9 #fcae91 #fb6a4a #de2d26 #a50f15\n"
  "Reds-6-#fee5d9 #fcbba1 #fc9272 #fb6a4a #de2d26 #a50f15\n"
  "Reds-7-#fee5d9 #fcbba1 #fc9272 #fb6a4a #ef3b2c #cb181d #99000d\n"
  "Reds-8-#fff5f0 #fee0d2 #fcbba1 #fc9272 #fb6a4a #ef3b2c #cb181d #99000d\n"
  "Reds-9-#fff5f0 #fee0d2 #fcbba1 #fc9272 #fb6a4a #ef3b2c #cb181d #a50f15 #67000d\n"
  "BuGn-3-#e5f5f9 #99d8c9 #2ca25f\n"
  "BuGn-4-#edf8fb #b2e2e2 #66c2a4 #238b45\n"
  "BuGn-5-#edf8fb #b2e2e2 #66c2a4 #2ca25f #006d2c\n"
  "BuGn-6-#edf8fb #ccece6 #99d8c9 #66c2a4 #2ca25f #006d2c\n"
  "BuGn-7-#edf8fb #ccece6 #99d8c9 #66c2a4 #41ae76 #238b45 #005824\n"
  "BuGn-8-#f7fcfd #e5f5f9 #ccece6 #99d8c9 #66c2a4 #41ae76 #238b45 #005824\n"
  "BuGn-9-#f7fcfd #e5f5f9 #ccece6 #99d8c9 #66c2a4 #41ae76 #238b45 #006d2c #00441b\n"
  "BuPu-3-#e0ecf4 #9ebcda #8856a7\n"
  "BuPu-4-#edf8fb #b3cde3 #8c96c6 #88419d\n"
  "BuPu-5-#edf8fb #b3cde3 #8c96c6 #8856a7 #810f7c\n"
  "BuPu-6-#edf8fb #bfd3e6 #9ebcda #8c96c6 #8856a7 #810f7c\n"
  "BuPu-7-#edf8fb #bfd3e6 #9ebcda #8c96c6 #8c6bb1 #88419d #6e016b\n"
  "BuPu-8-#f7fcfd #e0ecf4 #bfd3e6 #9ebcda #8c96c6 #8c6bb1 #88419d #6e016b\n"
  "BuPu-9-#f7fcfd #e0ecf4 #bfd3e6 #9ebcda #8c96c6 #8c6bb1 #88419d #810f7c #4d004b\n"
  "GnBu-3-#e0f3db #a8ddb5 #43a2ca\n"
  "GnBu-4-#f0f9e8 #bae4bc #7bccc4 #2b8cbe\n"
  "GnBu-5-#f0f9e8 #bae4bc #7bccc4 #43a2ca #0868ac\n"
  "GnBu-6-#f0f9e8 #ccebc5 #a8ddb5 #7bccc4 #43a2ca #0868ac\n"
  "GnBu-7-#f0f9e8 #ccebc5 #a8ddb5 #7bccc4 #4eb3d3 #2b8cbe #08589e\n"
  "GnBu-8-#f7fcf0 #e0f3db #ccebc5 #a8ddb5 #7bccc4 #4eb3d3 #2b8cbe #08589e\n"
  "GnBu-9-#f7fcf0 #e0f3db #ccebc5 #a8ddb5 #7bccc4 #4eb3d3 #2b8cbe #0868ac #084081\n"
  "OrRd-3-#fee8c8 #fdbb84 #e34a33\n"
  "OrRd-4-#fef0d9 #fdcc8a #fc8d59 #d7301f\n"
  "OrRd-5-#fef0d9 #fdcc8a #fc8d59 #e34a33 #b30000\n"
  "OrRd-6-#fef0d9 #fdd49e #fdbb84 #fc8d59 #e34a33 #b30000\n"
  "OrRd-7-#fef0d9 #fdd49e #fdbb84 #fc8d59 #ef6548 #d7301f #990000\n"
  "OrRd-8-#fff7ec #fee8c8 #fdd49e #fdbb84 #fc8d59 #ef6548 #d7301f #990000\n"
  "OrRd-9-#fff7ec #fee8c8 #fdd49e #fdbb84 #fc8d59 #ef6548 #d7301f #b30000 #7f0000\n"
  "PuBu-3-#ece7f2 #a6bddb #2b8cbe\n"
  "PuBu-4-#f1eef6 #bdc9e1 #74a9cf #0570b0\n"
  "PuBu-5-#f1eef6 #bdc9e1 #74a9cf #2b8cbe #045a8d\n"
  "PuBu-6-#f1eef6 #d0d1e6 #a6bddb #74a9cf #2b8cbe #045a8d\n"
  "PuBu-7-#f1eef6 #d0d1e6 #a6bddb #74a9cf #3690c0 #0570b0 #034e7b\n"
  "PuBu-8-#fff7fb #ece7f2 #d0d1e6 #a6bddb #74a9cf #3690c0 #0570b0 #034e7b\n"
  "PuBu-9-#fff7fb #ece7f2 #d0d1e6 #a6bddb #74a9cf #3690c0 #0570b0 #045a8d #023858\n"
  "PuBuGn-3-#ece2f0 #a6bddb #1c9099\n"
  "PuBuGn-4-#f6eff7 #bdc9e1 #67a9cf #02818a\n"
  "PuBuGn-5-#f6eff7 #bdc9e1 #67a9cf #1c9099 #016c59\n"
  "PuBuGn-6-#f6eff7 #d0d1e6 #a6bddb #67a9cf #1c9099 #016c59\n"
  "PuBuGn-7-#f6eff7 #d0d1e6 #a6bddb #67a9cf #3690c0 #02818a #016450\n"
  "PuBuGn-8-#fff7fb #ece2f0 #d0d1e6 #a6bddb #67a9cf #3690c0 #02818a #016450\n"
  "PuBuGn-9-#fff7fb #ece2f0 #d0d1e6 #a6bddb #67a9cf #3690c0 #02818a #016c59 #014636\n"
  "PuRd-3-#e7e1ef #c994c7 #dd1c77\n"
  "PuRd-4-#f1eef6 #d7b5d8 #df65b0 #ce1256\n"
  "PuRd-5-#f1eef6 #d7b5d8 #df65b0 #dd1c77 #980043\n"
  "PuRd-6-#f1eef6 #d4b9da #c994c7 #df65b0 #dd1c77 #980043\n"
  "PuRd-7-#f1eef6 #d4b9da #c994c7 #df65b0 #e7298a #ce1256 #91003f\n"
  "PuRd-8-#f7f4f9 #e7e1ef #d4b9da #c994c7 #df65b0 #e7298a #ce1256 #91003f\n"
  "PuRd-9-#f7f4f9 #e7e1ef #d4b9da #c994c7 #df65b0 #e7298a #ce1256 #980043 #67001f\n"
  "RdPu-3-#fde0dd #fa9fb5 #c51b8a\n"
  "RdPu-4-#feebe2 #fbb4b9 #f768a1 #ae017e\n"
  "RdPu-5-#feebe2 #fbb4b9 #f768a1 #c51b8a #7a0177\n"
  "RdPu-6-#feebe2 #fcc5c0 #fa9fb5 #f768a1 #c51b8a #7a0177\n"
  "RdPu-7-#feebe2 #fcc5c0 #fa9fb5 #f768a1 #dd3497 #ae017e #7a0177\n"
  "RdPu-8-#fff7f3 #fde0dd #fcc5c0 #fa9fb5 #f768a1 #dd3497 #ae017e #7a0177\n"
  "RdPu-9-#fff7f3 #fde0dd #fcc5c0 #fa9fb5 #f768a1 #dd3497 #ae017e #7a0177 #49006a\n"
  "YlGn-3-#f7fcb9 #addd8e #31a354\n"
  "YlGn-4-#ffffcc #c2e699 #78c679 #238443\n"
  "YlGn-5-#ffffcc #c2e699 #78c679 #31a354 #006837\n"
  "YlGn-6-#ffffcc #d9f0a3 #addd8e #78c679 #31a354 #006837\n"
  "YlGn-7-#ffffcc #d9f0a3 #addd8e #78c679 #41ab5d #238443 #005a32\n"
  "YlGn-8-#ffffe5 #f7fcb9 #d9f0a3 #addd8e #78c679 #41ab5d #238443 #005a32\n"
  "YlGn-9-#ffffe5 #f7fcb9 #d9f0a3 #addd8e #78c679 #41ab5d #238443 #006837 #004529\n"
  "YlGnBu-3-#edf8b1 #7fcdbb #2c7fb8\n"
  "YlGnBu-4-#ffffcc #a1dab4 #41b6c4 #225ea8\n"
  "YlGnBu-5-#ffffcc #a1dab4 #41b6c4 #2c7fb8 #253494\n"
  "YlGnBu-6-#ffffcc #c7e9b4 #7fcdbb #41b6c4 #2c7fb8 #253494\n"
  "YlGnBu-7-#ffffcc #c7e9b4 #7fcdbb #41b6c4 #1d91c0 #225ea8 #0c2c84\n"
  "YlGnBu-8-#ffffd9 #edf8b1 #c7e9b4 #7fcdbb #41b6c4 #1d91c0 #225ea8 #0c2c84\n"
  "YlGnBu-9-#ffffd9 #edf8b1 #c7e9b4 #7fcdbb #41b6c4 #1d91c0 #225ea8 #253494 #081d58\n"
  "YlOrBr-3-#fff7bc #fec44f #d95f0e\n"
  "YlOrBr-4-#ffffd4 #fed98e #fe9929 #cc4c02\n"
  "YlOrBr-5-#ffffd4 #fed98e #fe9929 #d95f0e #993404\n"
  "YlOrBr-6-#ffffd4 #fee391 #fec44f #fe9929 #d95f0e #993404\n"
  "YlOrBr-7-#ffffd4 #fee391 #fec44f #fe9929 #ec7014 #cc4c02 #8c2d04\n"
  "YlOrBr-8-#ffffe5 #fff7bc #fee391 #fec44f #fe9929 #ec7014 #cc4c02 #8c2d04\n"
  "YlOrBr-9-#ffffe5 #fff7bc #fee391 #fec44f #fe9929 #ec7014 #cc4c02 #993404 #662506\n"
  "YlOrRd-3-#ffeda0 #feb24c #f03b20\n"
  "YlOrRd-4-#ffffb2 #fecc5c #fd8d3c #e31a1c\n"
  "YlOrRd-5-#ffffb2 #fecc5c #fd8d3c #f03b20 #bd0026\n"
  "YlOrRd-6-#ffffb2 #fed976 #feb24c #fd8d3c #f03b20 #bd0026\n"
  "YlOrRd-7-#ffffb2 #fed976 #feb24c #fd8d3c #fc4e2a #e31a1c #b10026\n"
  "YlOrRd-8-#ffffcc #ffeda0 #fed976 #feb24c #fd8d3c #fc4e2a #e31a1c #b10026\n"
  "YlOrRd-9-#ffffcc #ffeda0 #fed976 #feb24c #fd8d3c #fc4e2a #e31a1c #bd0026 #800026\n"
  "Accent-3-#7fc97f #beaed4 #fdc086\n"
  "Accent-4-#7fc97f #beaed4 #fdc086 #ffff99\n"
  "Accent-5-#7fc97f #beaed4 #fdc086 #ffff99 #386cb0\n"
  "Accent-6-#7fc97f #beaed4 #fdc086 #ffff99 #386cb0 #f0027f\n"
  "Accent-7-#7fc97f #beaed4 #fdc086 #ffff99 #386cb0 #f0027f #bf5b17\n"
  "Accent-8-#7fc97f #beaed4 #fdc086 #ffff99 #386cb0 #f0027f #bf5b17 #666666\n"
  "Dark2-3-#1b9e77 #d95f02 #7570b3\n"
  "Dark2-4-#1b9e77 #d95f02 #7570b3 #e7298a\n"
  "Dark2-5-#1b9e77 #d95f02 #7570b3 #e7298a #66a61e\n"
  "Dark2-6-#1b9e77 #d95f02 #7570b3 #e7298a #66a61e #e6ab02\n"
  "Dark2-7-#1b9e77 #d95f02 #7570b3 #e7298a #66a61e #e6ab02 #a6761d\n"
  "Dark2-8-#1b9e77 #d95f02 #7570b3 #e7298a #66a61e #e6ab02 #a6761d #666666\n"
  "Paired-3-#a6cee3 #1f78b4 #b2df8a\n"
  "Paired-4-#a6cee3 #1f78b4 #b2df8a #33a02c\n"
  "Paired-5-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99\n"
  "Paired-6-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99 #e31a1c\n"
  "Paired-7-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99 #e31a1c #fdbf6f\n"
  "Paired-8-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99 #e31a1c #fdbf6f #ff7f00\n"
  "Paired-9-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99 #e31a1c #fdbf6f #ff7f00 #cab2d6\n"
  "Paired-10-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99 #e31a1c #fdbf6f #ff7f00 #cab2d6 #6a3d9a\n"
  "Paired-11-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99 #e31a1c #fdbf6f #ff7f00 #cab2d6 #6a3d9a #ffff99\n"
  "Paired-12-#a6cee3 #1f78b4 #b2df8a #33a02c #fb9a99 #e31a1c #fdbf6f #ff7f00 #cab2d6 #6a3d9a #ffff99 #b15928\n"
  "Pastel1-3-#fbb4ae #b3cde3 #ccebc5\n"
  "Pastel1-4-#fbb4ae #b3cde3 #ccebc5 #decbe4\n"
  "Pastel1-5-#fbb4ae #b3cde3 #ccebc5 #decbe4 #fed9a6\n"
  "Pastel1-6-#fbb4ae #b3cde3 #ccebc5 #decbe4 #fed9a6 #ffffcc\n"
  "Pastel1-7-#fbb4ae #b3cde3 #ccebc5 #decbe4 #fed9a6 #ffffcc #e5d8bd\n"
  "Pastel1-8-#fbb4ae #b3cde3 #ccebc5 #decbe4 #fed9a6 #ffffcc #e5d8bd #fddaec\n"
  "Pastel1-9-#fbb4ae #b3cde3 #ccebc5 #decbe4 #fed9a6 #ffffcc #e5d8bd #fddaec #f2f2f2\n"
  "Pastel2-3-#b3e2cd #fdcdac #cbd5e8\n"
  "Pastel2-4-#b3e2cd #fdcdac #cbd5e8 #f4cae4\n"
  "Pastel2-5-#b3e2cd #fdcdac #cbd5e8 #f4cae4 #e6f5c9\n"
  "Pastel2-6-#b3e2cd #fdcdac #cbd5e8 #f4cae4 #e6f5c9 #fff2ae\n"
  "Pastel2-7-#b3e2cd #fdcdac #cbd5e8 #f4cae4 #e6f5c9 #fff2ae #f1e2cc\n"
  "Pastel2-8-#b3e2cd #fdcdac #cbd5e8 #f4cae4 #e6f5c9 #fff2ae #f1e2cc #cccccc\n"
  "Set1-3-#e41a1c #377eb8 #4daf4a\n"
  "Set1-4-#e41a1c #377eb8 #4daf4a #984ea3\n"
  "Set1-5-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00\n"
  "Set1-6-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33\n"
  "Set1-7-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33 #a65628\n"
  "Set1-8-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33 #a65628 #f781bf\n"
  "Set1-9-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33 #a65628 #f781bf #999999\n"
  "Set2-3-#66c2a5 #fc8d62 #8da0cb\n"
  "Set2-4-#66c2a5 #fc8d62 #8da0cb #e78ac3\n"
  "Set2-5-#66c2a5 #fc8d62 #8da0cb #e78ac3 #a6d854\n"
  "Set2-6-#66c2a5 #fc8d62 #8da0cb #e78ac3 #a6d854 #ffd92f\n"
  "Set2-7-#66c2a5 #fc8d62 #8da0cb #e78ac3 #a6d854 #ffd92f #e5c494\n"
  "Set2-8-#66c2a5 #fc8d62 #8da0cb #e78ac3 #a6d854 #ffd92f #e5c494 #b3b3b3\n"
  "Set3-3-#8dd3c7 #ffffb3 #bebada\n"
  "Set3-4-#8dd3c7 #ffffb3 #bebada #fb8072\n"
  "Set3-5-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3\n"
  "Set3-6-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3 #fdb462\n"
  "Set3-7-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3 #fdb462 #b3de69\n"
  "Set3-8-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3 #fdb462 #b3de69 #fccde5\n"
  "Set3-9-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3 #fdb462 #b3de69 #fccde5 #d9d9d9\n"
  "Set3-10-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3 #fdb462 #b3de69 #fccde5 #d9d9d9 #bc80bd\n"
  "Set3-11-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3 #fdb462 #b3de69 #fccde5 #d9d9d9 #bc80bd #ccebc5\n"
  "Set3-12-#8dd3c7 #ffffb3 #bebada #fb8072 #80b1d3 #fdb462 #b3de69 #fccde5 #d9d9d9 #bc80bd #ccebc5 #ffed6f\n";

// The pointer itself is not const, so it can be set to another text in the same line format. That
// text must end with a null character and stay valid for as long as lookups may run, since each of
// them reads it again. A ramp that has already loaded its palette keeps the old colours until its
// loadPalette() runs once more. The initial value is the address of a static array, so it is in
// place before any dynamic initialiser runs.
const char *VlmColorBrewerPalette::BREWER_STRING = DEFAULT_BREWER_TABLE;

namespace
{
  // One parsed line of the table. A scheme has no record of its own: it is simply the set of
  // variants that share a name, so "Accent" is six of these, with counts 3 to 8. The type lives in
  // the unnamed namespace and stays private to this source file.
  struct Variant
  {
    // The text before the first hyphen, for example "BrBG". Lookups compare it exactly, including
    // upper and lower case, so "brbg" finds nothing.
    QString name;
    // The number written in the line, not the number of colour texts that follow it. Lookups go by
    // this number, so a new table line has to keep the two in step.
    int count = 0;
    // The colours still as text, such as "#d8b365". They are turned into QColor only in
    // listSchemeColors(), so listing names or variants does not parse a single colour.
    QStringList colors;
  };

  // the well-formed lines of the table; malformed lines are skipped
  QList<Variant> readTable()
  {
    // Filled in the order of the lines. The lookups rely on that order: it sets the order of the
    // scheme names and of the variants, and it decides which line wins when two have the same name
    // and count.
    QList<Variant> variants;
    // A null pointer counts as an empty table, so the three lookups return empty lists.
    if ( !VlmColorBrewerPalette::BREWER_STRING )
      return variants;
    // The text is copied into a QString up to its null character, so the records do not refer back
    // to the original buffer. The built-in table ends with a line break, which makes the last
    // piece of this split an empty string; the check on the number of parts below drops it.
    const QStringList lines = QString::fromLatin1( VlmColorBrewerPalette::BREWER_STRING ).split( '\n' );
    for ( const QString &line : lines )
    {
      // "BrBG-3-#d8b365 #f5f5f5 #5ab4ac" becomes "BrBG", "3" and the colour text. Trimming also
      // removes the carriage return of a text with Windows line ends, which would otherwise stick
      // to the last colour and make it invalid.
      const QStringList parts = line.trimmed().split( '-' );
      // The hyphen is the field separator and cannot be part of a field. A scheme name with a
      // hyphen in it gives four parts, and so does a negative count, and both lines are skipped.
      // So are blank lines, which give a single part, and lines that start with a hyphen, whose
      // name is empty.
      if ( parts.count() != 3 || parts.at( 0 ).isEmpty() )
        continue;
      bool ok = false;
      Variant v;
      v.name = parts.at( 0 );
      // On text that is not a whole number toInt() returns 0 and clears ok. The record is still
      // filled in, and the check below decides whether it is kept.
      v.count = parts.at( 1 ).toInt( &ok );
      // Skipping empty parts lets colours be separated by more than one space without adding empty
      // entries to the list.
      v.colors = parts.at( 2 ).split( ' ', Qt::SkipEmptyParts );
      // Each record that leaves this function therefore has a name and a count of at least 1. The
      // colour list carries no such promise: "X-3-" has its three parts and a valid count, so it
      // is kept with no colours at all.
      if ( ok && v.count > 0 )
        variants << v;
    }
    return variants;
  }
}

// Reduces the variants to scheme names, each listed once at the place where it first appears. With
// the built-in table the result starts with BrBG, PiYG and PRGn and ends with Set3. The order is
// that of the table, not the alphabet, so moving lines there moves entries here.
QStringList VlmColorBrewerPalette::listSchemes()
{
  QStringList names;
  for ( const Variant &v : readTable() )
  {
    // A scheme takes several lines, one for each number of colours: the nine BrBG lines add one
    // name. The whole list is searched, not just its last entry, so the lines of a scheme need not
    // stand together.
    if ( !names.contains( v.name ) )
      names << v.name;
  }
  return names;
}

// Collects the counts that listSchemeColors() can find for this name. In the built-in table
// "Accent" gives 3 to 8 and "Paired" gives 3 to 12, in rising order because the lines are written
// that way; nothing is sorted here. An unknown or empty name gives an empty list.
QList<int> VlmColorBrewerPalette::listSchemeVariants( const QString &schemeName )
{
  QList<int> variants;
  for ( const Variant &v : readTable() )
  {
    // A count that occurs on two lines of the same scheme is listed once, which fits
    // listSchemeColors(), where only the first of such lines is used.
    if ( v.name == schemeName && !variants.contains( v.count ) )
      variants << v.count;
  }
  return variants;
}

// Finds the variant by exact name and exact count, with no fallback to a near one. "Spectral" with
// 5 gives the five colours from #d7191c to #2b83ba, while "Blues" with 10 gives an empty list
// because its largest variant has 9. Colours are not interpolated to reach a number the table
// lacks, so callers should pick a count from listSchemeVariants().
QList<QColor> VlmColorBrewerPalette::listSchemeColors( const QString &schemeName, int colors )
{
  QList<QColor> result;
  for ( const Variant &v : readTable() )
  {
    // Both must match, since the smaller variants are not simply the first colours of the larger
    // ones: "Blues" with 3 starts at #deebf7, but with 4 at #eff3ff.
    if ( v.name != schemeName || v.count != colors )
      continue;
    for ( const QString &text : v.colors )
    {
      // QColor does the parsing, so a replacement table may also use the other forms it
      // understands, such as "#fff" or the name "red".
      const QColor c( text );
      // Text that is not a colour is left out and the rest keep their order, so the result can be
      // shorter than the requested number. Callers should go by the length of the list: a ramp
      // spreads its values over the colours it really received.
      if ( c.isValid() )
        result << c;
    }
    // Stops at the first matching line even if none of its colours were valid. Without this a
    // second line with the same name and count would append its colours to the first set.
    break;
  }
  // Empty both when no line matched and when the matching line had no valid colour; the caller
  // cannot tell the two apart. A ramp with such an empty palette answers color() with an invalid
  // QColor.
  return result;
}
