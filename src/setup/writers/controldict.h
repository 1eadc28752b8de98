#pragma once

// How many iterations apart a steady run of `iterations` iterations writes its fields. The
// solver writes only at multiples of the interval, never by itself at the end time, so the
// interval divides the run: the last iteration is always among the written ones. Runs up to
// `most` iterations write once, at their end; longer runs write about every half to whole
// `most` iterations, or, when no divisor lies there, as close above `most` as their length
// allows.
int steadyWriteInterval(int iterations, int most = 1000);
