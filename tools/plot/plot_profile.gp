# Draws one simulated profile: FC, PAS, PAM and PAD over time (minutes), with the events of the
# profile as labelled vertical marks.
# Called as: gnuplot -c plot_profile.gp SERIES EVENTS OUT.png [TITLE]
# The file names arrive as ARG1..ARG3 and are never parsed as commands; event names are read as data.

series = ARG1
events = ARG2
output = ARG3
name = ARGC >= 4 ? ARG4 : series

set datafile separator ","

# Highest value of the four curves (the "-1" row of begin values included), to place the labels.
stats series using 2:3 every ::1 nooutput
top_a = STATS_max_x > STATS_max_y ? STATS_max_x : STATS_max_y
stats series using 4:5 every ::1 nooutput
top_b = STATS_max_x > STATS_max_y ? STATS_max_x : STATS_max_y
top = (top_a > top_b ? top_a : top_b) * 1.45
label_y = top * 0.995

stats events using 1 every ::1 nooutput
last_event = STATS_max / 60.0

set terminal pngcairo size 1600,900 font "sans,11" noenhanced
set output output

set title "Simulated profile: " . name noenhanced
set xlabel "time (min)"
set ylabel "FC (bpm), PAS / PAM / PAD (mmHg)"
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
     series using (sample($1)):2 every ::1 with lines lw 2 lc rgb "#c0392b" title "FC", \
     series using (sample($1)):3 every ::1 with lines lw 2 lc rgb "#1f4e9c" title "PAS", \
     series using (sample($1)):4 every ::1 with lines lw 2 lc rgb "#2e8b57" title "PAM", \
     series using (sample($1)):5 every ::1 with lines lw 2 lc rgb "#d4a017" title "PAD"
