import Tavrin.Views

// The Vex kit's name for the blurred drop shadow both editions draw.
BlurredShadow {}
