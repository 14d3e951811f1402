// The middle value of a list of timings (the upper middle for an even count).
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
