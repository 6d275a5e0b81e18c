import Tavrin.Views

// The scroll indicator of every scrolling Vex page, in the page's secondary text colour.
PageScrollIndicator {
    color: VexTheme.alpha(VexTheme.textSecondary, 0.5)
}
