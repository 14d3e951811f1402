// Part categories: a part's category is computed from its name, never stored.

var CATEGORY_LIST = [
  { key: 'all', labelKey: 'catFilterAll' },
  { key: 'axle', labelKey: 'catFilterAxle' },
  { key: 'brake', labelKey: 'catFilterBrake' },
  { key: 'engine', labelKey: 'catFilterEngine' },
  { key: 'body', labelKey: 'catFilterBody' },
  { key: 'misc', labelKey: 'catFilterMisc' },
];

// Tested in this order on the lower-cased name; the first that matches anywhere decides.
var PART_CATEGORY_PATTERNS = [
  { key: 'brake', pattern: /brake|caliper|\bdisc|\bdisk|\bpad\b/ },
  { key: 'axle', pattern: /\baxle|wheel spacer|wheel hub|stub axle|wheel hexagonal|wheel nut/ },
  { key: 'engine', pattern: /exhaust|engine|motor|silencer/ },
  { key: 'body', pattern: /spoiler|fairing|bodywork|nassau|number plate|side box|front bar|rear bar/ },
];

function categorizePart(name) {
  var text = String(name === null || name === undefined ? '' : name).toLowerCase();
  for (var i = 0; i < PART_CATEGORY_PATTERNS.length; i++) {
    if (PART_CATEGORY_PATTERNS[i].pattern.test(text)) return PART_CATEGORY_PATTERNS[i].key;
  }
  return 'misc';
}
