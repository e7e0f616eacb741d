# Per-column test of a grouped alignment, as a user would run it in R: chisq.test with
# simulated p-values (B random tables of fixed margins) on every column's bases-by-groups
# table (gaps and IUPAC codes are categories of their own), then Benjamini-Hochberg. Writes
# "position<TAB>p<TAB>q" lines and prints the seconds spent reading the alignment and in the
# test loop, then in the loop alone (R's own timing).
#   Rscript r_column_test.R alignment.aln output.tsv [B]
args <- commandArgs(trailingOnly = TRUE)
B <- if (length(args) >= 3) as.integer(args[3]) else 10000L
start <- proc.time()[["elapsed"]]
lines <- readLines(args[1])
group <- 0L
seq_group <- integer(0)
seqs <- character(0)
current <- NULL
for (line in lines) {
  if (startsWith(line, "=")) {
    group <- group + 1L
  } else if (startsWith(line, ">")) {
    seq_group <- c(seq_group, max(group, 0L))
    seqs <- c(seqs, "")
  } else if (length(seqs) > 0) {
    seqs[length(seqs)] <- paste0(seqs[length(seqs)], tolower(gsub("[^A-Za-z.-]", "", line)))
  }
}
chars <- do.call(rbind, strsplit(seqs, ""))
groups <- factor(seq_group)
set.seed(1)
positions <- integer(0)
pvalues <- numeric(0)
seconds <- system.time({
  for (i in seq_len(ncol(chars))) {
    tab <- table(chars[, i], groups)
    if (nrow(tab) < 2 || ncol(tab) < 2) next
    p <- suppressWarnings(chisq.test(tab, simulate.p.value = TRUE, B = B)$p.value)
    positions <- c(positions, i)
    pvalues <- c(pvalues, p)
  }
})[["elapsed"]]
q <- p.adjust(pvalues, method = "BH", n = ncol(chars))
write.table(data.frame(positions, pvalues, q), args[2], sep = "\t", quote = FALSE,
            row.names = FALSE, col.names = FALSE)
total <- proc.time()[["elapsed"]] - start
cat(sprintf("%.2f %.2f\n", total, seconds))
