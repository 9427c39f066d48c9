# SVD and Gauss-Jordan time against size (dense, and on assembly Jacobians against the number of
# bodies), ours and the references, from orvo_compare's
# --plot-data file. Usage: gnuplot -e "data='FILE'; out='PNG'" bench/plot.gp
set terminal pngcairo size 2100,560 font ",11"
set output out
set datafile missing NaN
set key autotitle columnhead top left
set logscale xy
set grid
set xlabel "n (n x n matrix)"
set ylabel "median time per call (µs)"
set multiplot layout 1,3
set title "SVD (thin U and V; CPU time)"
plot for [i=2:6] data index 0 using 1:i with linespoints lw 2 pt 7
set title "Gauss-Jordan solve with kernel, dense (elapsed time)"
plot for [i=2:4] data index 1 using 1:i with linespoints lw 2 pt 7
set title "Gauss-Jordan solve with kernel, assembly Jacobians (CPU time; two threads elapsed)"
set xlabel "bodies (6 unknowns each)"
plot for [i=2:6] data index 2 using 1:i with linespoints lw 2 pt 7
unset multiplot
