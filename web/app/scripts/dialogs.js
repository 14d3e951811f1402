// The page's own confirm and alert dialog (the built-in boxes are never used).
// One dialog shows at a time; a dialog asked for while another is open waits its turn.

const promptModalQueue = [];
let promptModalOpen = false;

// Resolves to true (OK, Enter) or false (Cancel, Escape, a press on the backdrop).
function showPromptModal(message, { withCancel = false } = {}) {
  return new Promise((resolve) => {
    promptModalQueue.push({ message, withCancel: Boolean(withCancel), resolve });
    if (!promptModalOpen) openNextPromptModal();
  });
}

function appConfirm(message) {
  return showPromptModal(message, { withCancel: true });
}

function appAlert(message) {
  return showPromptModal(message, { withCancel: false });
}

function openNextPromptModal() {
  const request = promptModalQueue.shift();
  if (!request) {
    promptModalOpen = false;
    return;
  }
  promptModalOpen = true;

  const modal = document.getElementById('confirmModal');
  const okBtn = document.getElementById('confirmModalOkBtn');
  const cancelBtn = document.getElementById('confirmModalCancelBtn');

  // Texts are read now, so they follow the language in force when the dialog shows.
  setTextById('confirmModalTitle', t(request.withCancel ? 'confirmTitle' : 'alertTitle'));
  setTextById('confirmModalMsg', request.message === null || request.message === undefined ? '' : String(request.message));
  okBtn.textContent = t('confirmOk');
  cancelBtn.textContent = t('confirmCancel');
  cancelBtn.hidden = !request.withCancel;

  const finish = (answer) => {
    modal.classList.remove('open');
    modal.setAttribute('aria-hidden', 'true');
    okBtn.removeEventListener('click', onOk);
    cancelBtn.removeEventListener('click', onCancel);
    modal.removeEventListener('mousedown', onBackdropPress);
    window.removeEventListener('keydown', onKey, true);
    request.resolve(answer);
    openNextPromptModal();
  };
  const onOk = () => finish(true);
  const onCancel = () => finish(false);
  // Only a press on the backdrop itself closes; a press inside the box does nothing.
  const onBackdropPress = (event) => {
    if (event.target === modal) finish(false);
  };
  // Enter and Escape count anywhere in the page; no other handler sees them while open.
  const onKey = (event) => {
    if (event.key !== 'Enter' && event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    finish(event.key === 'Enter');
  };

  okBtn.addEventListener('click', onOk);
  cancelBtn.addEventListener('click', onCancel);
  modal.addEventListener('mousedown', onBackdropPress);
  window.addEventListener('keydown', onKey, true);

  modal.classList.add('open');
  modal.setAttribute('aria-hidden', 'false');
  okBtn.focus();
}
