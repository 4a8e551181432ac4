// The page's elements by id, and its buttons, which give the keyboard back to the game when
// pressed with the mouse or a finger.

export function $(id) {
  return document.getElementById(id);
}

// A button pressed with the mouse or a finger gives the keyboard back to the game; one
// pressed from the keyboard keeps it, so that Tab goes on from there.
export function onButton(button, action) {
  button.addEventListener('click', (event) => {
    action(event);
    if (event.detail > 0) button.blur();
  });
}
