# Draws one simulated profile: every parameter of the series file (FC, PAS, PAM, PAD and those that
# the interval file adds) over time (minutes), with the events of the profile as labelled vertical
# marks.
# Called as: gnuplot -c plot_profile.gp SERIES EVENTS OUT.png TITLE "PARAMETER ..."
# The file names arrive as ARG1..ARG3 and are never parsed as commands; event names are read as data;
# the parameters (ARG5, the series header's names after Time) name the curves.

series = ARG1
events = ARG2
output = ARG3
name = ARG4
parameters = ARG5
count = words(parameters)

set datafile separator ","

# Highest value of the curves (the "-1" row of begin values included), to place the labels.
top = 0
do for [i = 1:count] {
    stats series using (column(i + 1)) every ::1 nooutput
    top = STATS_max > top ? STATS_max : top
}
top = top * 1.45
label_y = top * 0.995
colours = "#c0392b #1f4e9c #2e8b57 #d4a017 #8e44ad #16a085 #e67e22 #7f8c8d #2c3e50 #c71585"

stats events using 1 every ::1 nooutput
last_event = STATS_max / 60.0

set terminal pngcairo size 1600,900 font "sans,11" noenhanced
set output output

set title "Simulated profile: " . name noenhanced
set xlabel "time (min)"
set ylabel count == 4 ? "FC (bpm), PAS / PAM / PAD (mmHg)" : "FC (bpm), PAS / PAM / PAD (mmHg), other parameters in their units"
set xrange [0:last_event * 1.01 + 1]
set yrange [0:top]
set key bottom right box opaque
set grid ytics lc rgb "#e4e4e4"
set border 3
set xtics nomirror
set ytics nomirror

minutes(t) = t / 60.0
sample(t) = t >= 0 ? minutes(t) : NaN

plot events using (minutes($1)):(0):(0):(label_y) every ::1 \
         with vectors nohead lc rgb "#b8b8b8" dt 2 notitle, \
     events using (minutes($1)):(label_y):2 every ::1 \
         with labels rotate by 90 right offset 0,0 font ",8" tc rgb "#505050" notitle, \
     for [i = 1:count] series using (sample($1)):(column(i + 1)) every ::1 \
         with lines lw 2 lc rgb word(colours, (i - 1) % words(colours) + 1) title word(parameters, i)
